/*
 * Checks how sendMaterial turns a colour id or a render information id into scene calls. A test
 * fills the simulated kit's colours, render informations and search folders, calls the translator,
 * and compares the recorded calls and material names. The translator lives through a whole test,
 * so texture indices handed out by one call shape the names of later ones; scene.clear() drops the
 * recorded calls but not those indices. The images are real files in a temporary folder, because
 * the search depends on what exists on disk.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "TranslatorFixture.h"

namespace {

// A render information; without image no texture information at all.
Dtk_RenderInfosPtr renderInfos(const Dtk_RGB& ambient, const Dtk_RGB& diffuse, const char* image = nullptr,
                               const Dtk_RGB& specular = Dtk_RGB()) {
    Dtk_TextureInfosPtr texture;
    // The five numbers differ so that a mix-up would show: in the textured case they come back as
    // uv_angle 0.5, shifts 1 and 2, and scales 3 and 4.
    if (image) texture = Dtk_Make<Dtk_TextureInfos>(image, 0.5, 1.0, 2.0, 3.0, 4.0);
    return Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(ambient, diffuse, specular), texture);
}

class MaterialTest : public TranslatorFixture {
protected:
    void SetUp() override {
        TranslatorFixture::SetUp();
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/materialXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // rmdir removes only empty directories, so the files go first, then sub, then the folder.
        // Where a test made no sub, that rmdir fails and the result is ignored.
        for (const std::string& f : made) std::remove(f.c_str());
        rmdir((folder + "/sub").c_str());
        rmdir(folder.c_str());
        TranslatorFixture::TearDown();
    }
    // Creates a small file and notes it for TearDown. A subfolder in the name has to exist
    // already. The temporary stream closes at the end of its statement, so the file is complete
    // when the path is returned.
    std::string makeFile(const std::string& relative) {
        const std::string path = folder + "/" + relative;
        std::ofstream(path) << "image";
        made.push_back(path);
        return path;
    }
    // The "texture" parameter of the last material, or "" without one.
    std::string texture() const {
        const SceneCall* last = nullptr;
        for (const SceneCall& c : scene.calls)
            if (c.op == "parameter" && c.name == "texture") last = &c;
        return last ? last->text : std::string();
    }

    std::string folder;
    std::vector<std::string> made;
};

TEST_F(MaterialTest, ColourSourcesAndNames) {
    kit.colours[5] = Dtk_RGB(200, 0, 0);
    // A red of -1 is enough to mark the ambient colour as unset, so id 3 falls back to its diffuse
    // colour 1:2:3, while id 4 keeps its ambient 10:20:30.
    kit.renderInfos[3] = renderInfos(Dtk_RGB(-1, 0, 0), Dtk_RGB(1, 2, 3));
    kit.renderInfos[4] = renderInfos(Dtk_RGB(10, 20, 30), Dtk_RGB(1, 2, 3));
    struct Case {
        int id;
        bool isRender, separate;
        const char* name;
        float r, g, b;
    };
    const float grey = 128.0f / 255.0f;
    // isRender decides where the id is looked up: false among the colours, true among the render
    // informations. Colour id -1, render id 0 and an unknown render information give grey 128, but
    // an unknown colour id passes on -1 in each channel.
    const Case cases[] = {
        {-1, false, false, "color:128:128:128", grey, grey, grey},
        {-1, false, true, "Bracket:color:128:128:128", grey, grey, grey},
        {0, true, false, "color:128:128:128", grey, grey, grey},
        {5, false, false, "color:200:0:0", 200 / 255.0f, 0, 0},
        {6, false, false, "color:-1:-1:-1", -1 / 255.0f, -1 / 255.0f, -1 / 255.0f},  // not in the table
        {3, true, false, "color:1:2:3", 1 / 255.0f, 2 / 255.0f, 3 / 255.0f},         // ambient unset: diffuse
        {4, true, true, "Bracket:color:10:20:30", 10 / 255.0f, 20 / 255.0f, 30 / 255.0f},
        {99, true, false, "color:128:128:128", grey, grey, grey},  // no such render information
    };
    for (const Case& c : cases) {
        scene.clear();
        translator.separateMaterials = c.separate;
        translator.sendMaterial("Bracket", c.id, c.isRender);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(scene.calls.size(), 7u);
        EXPECT_EQ(scene.calls[0].op, "begin_material");
        EXPECT_EQ(scene.calls[0].name, c.name);
        EXPECT_EQ(scene.calls[0].text, "instance");
        EXPECT_EQ(scene.calls[1].op, "begin_shader");
        EXPECT_EQ(scene.calls[1].name, "tav_diffuse");
        EXPECT_EQ(scene.calls[2], (SceneCall{"parameter", "diffuse", 1, {c.r, c.g, c.b}, ""}));
        EXPECT_EQ(scene.calls[3].op, "shader_buffer");
        EXPECT_EQ(scene.calls[4].op, "end_shader");
        EXPECT_EQ(scene.calls[5].op, "shader_inline");
        EXPECT_EQ(scene.calls[5].type, 0);
        EXPECT_EQ(scene.calls[5].text, scene.calls[3].text);  // the material's own buffer
        EXPECT_EQ(scene.calls[6].op, "end_material");
    }
    EXPECT_TRUE(translator.textureIndices.empty());
}

TEST_F(MaterialTest, TexturedMaterialStatements) {
    const std::string image = makeFile("wood.png");
    kit.renderInfos[8] = renderInfos(Dtk_RGB(10, 20, 30), Dtk_RGB(), image.c_str(), Dtk_RGB(255, 0, 51));
    translator.sendMaterial("Bracket", 8, true);
    // The texture gets a shader and buffer of its own, finished before begin_material, because the
    // material's shader refers to it through parameter_shader. Specular 255, 0, 51 is divided by
    // 255 and gives 1 0 0.2.
    EXPECT_EQ(scene.lines(), (std::vector<std::string>{
                                 "begin_shader texture2_rgb #1",
                                 "parameter uv_projection 6 4",
                                 "parameter uv_flags 6 44",
                                 "parameter texture 10 " + image,
                                 "parameter default_color 1 0 0 0",
                                 "parameter uv_angle 3 0.5",
                                 "parameter uv_shift_u 3 1",
                                 "parameter uv_shift_v 3 2",
                                 "parameter uv_scale_u 3 3",
                                 "parameter uv_scale_v 3 4",
                                 "end_shader",
                                 "shader_buffer #1",
                                 "begin_material color:10:20:30 instance",
                                 "begin_shader tav_advanced #2",
                                 "parameter diffuse 1 0.0392157 0.0784314 0.117647",
                                 "parameter specular 1 1 0 0.2",
                                 "parameter fresnel 7 1",
                                 "parameter roughness 3 0",
                                 "parameter ior 3 1.5",
                                 "parameter glossy 7 1",
                                 "parameter glossy_samples 6 9",
                                 "parameter alpha 3 1",
                                 "parameter_shader diffuse #1",
                                 "shader_buffer #2",
                                 "end_shader",
                                 "shader_inline #2",
                                 "end_material",
                             }));
    // The lines above show rounded numbers such as 0.0392157, so the diffuse values are compared
    // once more in full; call 14 is that parameter.
    EXPECT_EQ(scene.calls[14].values, (std::vector<double>{10 / 255.0f, 20 / 255.0f, 30 / 255.0f}));
    EXPECT_EQ(translator.textureIndices, (std::map<int32_t, int32_t>{{8, 0}}));
}

TEST_F(MaterialTest, TextureNumbering) {
    makeFile("a.png");
    makeFile("b.png");
    makeFile("c.png");
    kit.searchFolders = {folder + "/"};
    kit.renderInfos[11] = renderInfos(Dtk_RGB(10, 20, 30), Dtk_RGB(), "a.png");
    kit.renderInfos[12] = renderInfos(Dtk_RGB(200, 0, 0), Dtk_RGB(), "b.png");
    kit.renderInfos[13] = renderInfos(Dtk_RGB(1, 1, 1), Dtk_RGB(), "missing.png");
    kit.renderInfos[14] = renderInfos(Dtk_RGB(2, 2, 2), Dtk_RGB(), "c.png");
    kit.renderInfos[15] = renderInfos(Dtk_RGB(10, 20, 30), Dtk_RGB());  // no image
    struct Step {
        int id;
        bool separate;
        const char* name;
        bool textured;
    };
    // The steps share one translator, so their order matters. An image takes the next index when
    // it is first found: 11 gets 0, 12 gets 1, 13 finds no file and takes none, 14 gets 2. Later
    // uses keep the index. A number above 0 follows the word color, after the part prefix if there
    // is one.
    const Step steps[] = {
        {11, false, "color:10:20:30", true},  // index 0: named like an untextured colour
        {15, false, "color:10:20:30", false},       {12, false, "color1:200:0:0", true},
        {11, false, "color:10:20:30", true},        {13, false, "color:1:1:1", false},  // not found: no index taken
        {14, false, "color2:2:2:2", true},          {12, true, "Bracket:color1:200:0:0", true},
        {11, true, "Bracket:color:10:20:30", true},
    };
    for (const Step& s : steps) {
        scene.clear();
        translator.separateMaterials = s.separate;
        translator.sendMaterial("Bracket", s.id, true);
        EXPECT_EQ(materialNames(), std::vector<std::string>{s.name}) << s.id;
        EXPECT_EQ(!texture().empty(), s.textured) << s.id;
        // A textured material starts its texture2_rgb shader first, so the last begin_shader is
        // the material's own.
        EXPECT_EQ(scene.calls_of("begin_shader").back().name, s.textured ? "tav_advanced" : "tav_diffuse");
    }
    EXPECT_EQ(translator.textureIndices, (std::map<int32_t, int32_t>{{11, 0}, {12, 1}, {14, 2}}));
}

TEST_F(MaterialTest, TextureSearchOrder) {
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
    // The marker is part of this real file name. As the full path exists, it wins over
    // sub/wood.png, which the text after the marker would lead to.
    const std::string whole = makeFile("Image > wood.png");
    const std::string inSub = makeFile("sub/wood.png");
    // Folder and name are joined as they are: folder/sub plus wood.png gives folder/subwood.png,
    // the file the third case finds.
    const std::string joined = makeFile("subwood.png");
    const std::string plain = makeFile("sub/plain.png");
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> folders;
        std::string found;
    };
    const Case cases[] = {
        {"the whole name first", whole, {folder + "/sub/"}, whole},
        {"after the marker, in folder order",
         "Image > wood.png",
         {folder + "/none/", folder + "/sub/", folder + "/"},
         inSub},
        {"a folder without separator takes the name directly", "wood.png", {folder + "/sub"}, joined},
        {"no marker: the whole name after the folder", "plain.png", {folder + "/", folder + "/sub/"}, plain},
        {"no folders: only the whole name", "plain.png", {}, ""},
        {"marker at the end: a folder alone is no texture", "Image >", {folder + "/sub/"}, ""},
        {"found nowhere", "Image > none.png", {folder + "/", folder + "/sub/"}, ""},
    };
    int id = 20;
    for (const Case& c : cases) {
        kit.searchFolders = c.folders;
        // Each case gets a new id, as texture indices are kept by render information id and the
        // translator is not renewed.
        kit.renderInfos[id] = renderInfos(Dtk_RGB(1, 2, 3), Dtk_RGB(), c.name.c_str());
        scene.clear();
        translator.sendMaterial("M", id++, true);
        EXPECT_EQ(texture(), c.found) << c.what;
    }
}

TEST_F(MaterialTest, EmptyImageNameIsNoTexture) {
    // A regular file that exists, so the search would succeed if an empty name were joined to the
    // folder entry.
    makeFile("x");
    kit.searchFolders = {folder + "/x"};  // folder + "" would exist
    kit.renderInfos[2] = renderInfos(Dtk_RGB(1, 2, 3), Dtk_RGB(), "");
    translator.sendMaterial("M", 2, true);
    EXPECT_EQ(texture(), "");
    EXPECT_EQ(materialNames(), std::vector<std::string>{"color:1:2:3"});
}

TEST_F(MaterialTest, HandlesReleased) {
    kit.renderInfos[8] = renderInfos(Dtk_RGB(10, 20, 30), Dtk_RGB(), makeFile("t.png").c_str());
    // A raw pointer does not count as a reference, so the 1 below is the one held by
    // kit.renderInfos.
    const Dtk_RenderInfos* infos = kit.renderInfos[8].get();
    translator.sendMaterial("M", 8, true);
    EXPECT_EQ(infos->RefCount(), 1);
    EXPECT_EQ(infos->GetLightMap()->RefCount(), 2);  // the record's and this expression's
}

}  // namespace
