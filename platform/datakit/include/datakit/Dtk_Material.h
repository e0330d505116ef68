// Render information: a material's colours and an optional texture image.
#pragma once

#include "datakit/Dtk_Base.h"

// Holds what a render table entry describes in three counted records that are filled at
// construction and have no setters, so several holders can share one without seeing it change.
// Dtk_RenderInfos ties the other two together through handles, and either handle may be null.
class Dtk_LightMap : public Dtk_Object {
public:
    // Leaves each colour at -1 components, so IsFilled() answers false: unset, not black.
    Dtk_LightMap() = default;
    Dtk_LightMap(const Dtk_RGB& ambient, const Dtk_RGB& diffuse, const Dtk_RGB& specular)
        : ambient_(ambient), diffuse_(diffuse), specular_(specular) {}
    const Dtk_RGB& GetAmbientColor() const { return ambient_; }
    const Dtk_RGB& GetDiffuseColor() const { return diffuse_; }
    const Dtk_RGB& GetSpecularColor() const { return specular_; }

private:
    Dtk_RGB ambient_, diffuse_, specular_;
};
typedef Dtk_SmartPtr<Dtk_LightMap> Dtk_LightMapPtr;

class Dtk_TextureInfos : public Dtk_Object {
public:
    Dtk_TextureInfos() = default;
    explicit Dtk_TextureInfos(Dtk_string imagePath, double rotation = 0.0, double uOffset = 0.0, double vOffset = 0.0,
                              double uScale = 1.0, double vScale = 1.0)
        : image_(std::move(imagePath)),
          rotation_(rotation),
          uOffset_(uOffset),
          vOffset_(vOffset),
          uScale_(uScale),
          vScale_(vScale) {}
    const Dtk_string& GetImagePath() const { return image_; }
    double GetRotationAngle() const { return rotation_; }
    double GetUOffset() const { return uOffset_; }
    double GetVOffset() const { return vOffset_; }
    double GetUScale() const { return uScale_; }
    double GetVScale() const { return vScale_; }

private:
    Dtk_string image_;
    // Used by the default constructor; keep these equal to the other constructor's default
    // arguments, so both give an unrotated, unshifted image at scale 1.
    double rotation_ = 0.0, uOffset_ = 0.0, vOffset_ = 0.0, uScale_ = 1.0, vScale_ = 1.0;
};
typedef Dtk_SmartPtr<Dtk_TextureInfos> Dtk_TextureInfosPtr;

class Dtk_RenderInfos : public Dtk_Object {
public:
    Dtk_RenderInfos() = default;
    // Handles come by value and are moved in: a caller keeping its own handle sees the count go
    // from 1 to 2, not 3.
    Dtk_RenderInfos(Dtk_LightMapPtr material, Dtk_TextureInfosPtr texture = nullptr)
        : material_(std::move(material)), texture_(std::move(texture)) {}
    // Returned by value, so the caller's handle keeps the object alive after this record is freed.
    Dtk_LightMapPtr GetLightMap() const { return material_; }    // may be null
    Dtk_TextureInfosPtr GetTexture() const { return texture_; }  // may be null

private:
    Dtk_LightMapPtr material_;
    Dtk_TextureInfosPtr texture_;
};
typedef Dtk_SmartPtr<Dtk_RenderInfos> Dtk_RenderInfosPtr;
