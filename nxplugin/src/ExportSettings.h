// The settings an export action translates with: kept by the application for
// the NX session, changed by the two dialogs, handed whole to the translator.
#pragma once

#include <cstdint>

struct ExportSettings {
    // The kit's tolerances are worked out from it.
    double tessellationQuality = 0.2;
    // Every face also as a trimmed NURBS surface.
    bool includeNurbs = true;
    // One material per part and colour. Off at first: one material per
    // colour, shared by all parts, until the user asks for it.
    bool separateMaterials = false;
    // Index into the settings dialog's axis names "X", "Y", "Z", "-X", "-Y", "-Z".
    int32_t upVectorIndex = 2;
    // A manual update also sends what lies below a chosen part.
    bool includeSubComponents = false;
};

// Keeps a copy of the settings and puts it back when the scope ends, also by
// an exception: a dialog's values for one export only.
class KeptSettings {
public:
    explicit KeptSettings(ExportSettings& settings) : settings_(settings), copy_(settings) {}
    ~KeptSettings() { settings_ = copy_; }
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

private:
    ExportSettings& settings_;
    const ExportSettings copy_;
};
