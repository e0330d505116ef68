#include "SceneTranslator.h"

SceneTranslator::SceneTranslator(std::map<std::string, int32_t>* historyCounts,
                                 std::map<std::string, bool>* blankedStates,
                                 std::set<std::string>* manualSelection,
                                 std::set<std::string>* modifiedNames, float meterScale,
                                 NXOpen::UserDefinedObjects::UserDefinedObject* updateObject,
                                 NXOpen::UI* ui)
    : historyCounts(historyCounts),
      manualSelection(manualSelection),
      modifiedNames(modifiedNames),
      blankedStates(blankedStates),
      mode(ExportRender),
      includeSubComponents(false),
      includeNurbs(true),
      separateMaterials(true),
      singlePart(false),
      rendererHadScene(false),
      wrapper(nullptr),
      workPart(nullptr),
      lengthFactor(meterScale / 1000.0f),
      updateObject(updateObject),
      ui(ui) {}

// Members go in reverse order: textureIndices, then indices, uvs, normals,
// vertices; the containers, wrapper, parts and UI belong to others.
SceneTranslator::~SceneTranslator() = default;
