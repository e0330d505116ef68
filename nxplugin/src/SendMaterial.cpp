// Materials: the colour, the texture and the name of one object's material,
// sent as a block defined in place.
#include <string>

#include "SceneTranslator.h"
#include "os/os.h"
#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

const Dtk_RGB greyDefault(128, 128, 128);

struct Colour3 {
    float rgb[3];
};

// Each component in single precision; an unset one (-1) gives -1/255.
Colour3 unitColour(const Dtk_RGB& c) { return {{float(c.R()) / 255.0f, float(c.G()) / 255.0f, float(c.B()) / 255.0f}}; }

// The texture file: the whole name first, then each search folder followed
// by the part of the name two characters after its last '>' (or the whole
// name without one). Empty when none exists. Nothing after the marker
// leaves no name to look for: the folder alone would pass the test.
std::string findTexture(const std::string& name, const Dtk_API* kit) {
    std::vector<std::string> folders, unused;
    if (kit) kit->GetSearchFolders(folders, unused);
    if (tav::os::narrow_path_exists(name.c_str())) return name;
    const size_t marker = name.rfind('>');
    const std::string tail = marker == std::string::npos ? name
                             : marker + 2 < name.size()  ? name.substr(marker + 2)
                                                         : std::string();
    if (tail.empty()) return std::string();
    for (const std::string& folder : folders) {
        const std::string candidate = folder + tail;
        if (tav::os::narrow_path_exists(candidate.c_str())) return candidate;
    }
    return std::string();
}

}  // namespace

void SceneTranslator::sendMaterial(const char* objectName, int32_t id, bool is_render) {
    const Dtk_API* kit = Dtk_API::GetAPI();
    Dtk_RGB colour;
    Dtk_RGB specular;
    ShaderBuffer* texture = nullptr;
    int32_t textureIndex = 0;

    if (!is_render) {
        if (id == -1)
            colour = greyDefault;
        else if (kit)
            kit->GetColorInTable(id, colour);
    } else if (id == 0) {
        colour = greyDefault;
    } else {
        // Render information the kit does not give, or one without a
        // material, is taken as grey.
        Dtk_RenderInfosPtr render = kit ? kit->GetRenderInfosInTable(id) : Dtk_RenderInfosPtr();
        Dtk_LightMapPtr material = render ? render->GetLightMap() : Dtk_LightMapPtr();
        if (material) {
            colour = material->GetAmbientColor().R() != -1 ? material->GetAmbientColor() : material->GetDiffuseColor();
            specular = material->GetSpecularColor();
        } else {
            colour = greyDefault;
        }
        Dtk_TextureInfosPtr infos = render ? render->GetTexture() : Dtk_TextureInfosPtr();
        const std::string path =
            infos && infos->GetImagePath().len() >= 1 ? findTexture(infos->GetImagePath().str(), kit) : std::string();
        if (!path.empty()) {
            const int32_t projection = 4, flags = 44;
            const float black[3] = {0.0f, 0.0f, 0.0f};
            const float angle = float(infos->GetRotationAngle());
            const float shiftU = float(infos->GetUOffset()), shiftV = float(infos->GetVOffset());
            const float scaleU = float(infos->GetUScale()), scaleV = float(infos->GetVScale());
            wrapper->api()->begin_shader(nullptr, "texture2_rgb");
            wrapper->api()->parameter("uv_projection", ValueType::int1, &projection);
            wrapper->api()->parameter("uv_flags", ValueType::int1, &flags);
            wrapper->api()->parameter("texture", ValueType::string, path.c_str());
            wrapper->api()->parameter("default_color", ValueType::float3, black);
            wrapper->api()->parameter("uv_angle", ValueType::float1, &angle);
            wrapper->api()->parameter("uv_shift_u", ValueType::float1, &shiftU);
            wrapper->api()->parameter("uv_shift_v", ValueType::float1, &shiftV);
            wrapper->api()->parameter("uv_scale_u", ValueType::float1, &scaleU);
            wrapper->api()->parameter("uv_scale_v", ValueType::float1, &scaleV);
            wrapper->api()->end_shader();
            texture = wrapper->api()->shader_buffer();

            auto entry = textureIndices.find(id);
            if (entry == textureIndices.end()) entry = textureIndices.emplace(id, int32_t(textureIndices.size())).first;
            textureIndex = entry->second;
        }
    }

    // "<object>:" with materials per object, then "color<texture index>:R:G:B",
    // the index only with a texture.
    const std::string name = (separateMaterials ? std::string(objectName) + ":" : std::string()) + "color" +
                             (textureIndex != 0 ? std::to_string(textureIndex) : std::string()) + ":" +
                             std::to_string(colour.R()) + ":" + std::to_string(colour.G()) + ":" +
                             std::to_string(colour.B());

    const Colour3 diffuse = unitColour(colour);
    wrapper->api()->begin_material(name.c_str(), true);
    if (texture) {
        const Colour3 gloss = unitColour(specular);
        const int32_t on = 1, samples = 9;
        const float roughness = 0.0f, ior = 1.5f, alpha = 1.0f;
        wrapper->api()->begin_shader(nullptr, "tav_advanced");
        wrapper->api()->parameter("diffuse", ValueType::float3, diffuse.rgb);
        wrapper->api()->parameter("specular", ValueType::float3, gloss.rgb);
        wrapper->api()->parameter("fresnel", ValueType::boolean, &on);
        wrapper->api()->parameter("roughness", ValueType::float1, &roughness);
        wrapper->api()->parameter("ior", ValueType::float1, &ior);
        wrapper->api()->parameter("glossy", ValueType::boolean, &on);
        wrapper->api()->parameter("glossy_samples", ValueType::int1, &samples);
        wrapper->api()->parameter("alpha", ValueType::float1, &alpha);
        wrapper->api()->parameter_shader("diffuse", texture);
    } else {
        wrapper->api()->begin_shader(nullptr, "tav_diffuse");
        wrapper->api()->parameter("diffuse", ValueType::float3, diffuse.rgb);
    }
    ShaderBuffer* material = wrapper->api()->shader_buffer();
    wrapper->api()->end_shader();
    wrapper->api()->shader_inline(0, material);
    wrapper->api()->end_material();
}
