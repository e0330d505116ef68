// The statements as a renderer reads them: through the scene-file writer
// into memory, compared as text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "TranslatorFixture.h"
#include "sceneapi/tavScene_api_file.h"

namespace {

// Compares the exact text that the translator's send calls produce for a mesh, a textured material
// and a NURBS face. SetUp chains translator, wrapper, factory and scene-file writer onto a memory
// stream, so nothing but the texture test touches the disk. It then notes how much the writer has
// already put out, and text() returns what came after that point. Each test therefore makes its
// send call first and reads text() afterwards. The expected strings are literal, so a change in
// number format, spacing or line breaks fails them.
class SceneTextTest : public TranslatorFixture {
protected:
    void SetUp() override {
        TranslatorFixture::SetUp();
        stream = open_memstream(&data, &size);
        ASSERT_NE(stream, nullptr);
        writer.reset(new tavScene_api_file(stream, false));
        fileFactory.reset(new FixedFactory(writer.get()));
        fileWrapper.reset(new tav::tavSceneapi_oo(fileFactory.get()));
        translator.wrapper = fileWrapper.get();
        // A memory stream brings data and size up to date only on a flush or close, so without
        // this start could miss buffered header text.
        std::fflush(stream);
        start = size;  // after the banner and version
    }
    // Users go before what they use: the wrapper, then the writer, then the stream. The buffer of
    // open_memstream belongs to the caller and may be freed only once the stream is closed.
    void TearDown() override {
        fileWrapper.reset();
        writer.reset();
        std::fclose(stream);
        std::free(data);
        TranslatorFixture::TearDown();
    }
    std::string text() {
        std::fflush(stream);
        return std::string(data + start, size - start);
    }

    char* data = nullptr;
    size_t size = 0, start = 0;
    FILE* stream = nullptr;
    std::unique_ptr<tavScene_api_file> writer;
    std::unique_ptr<FixedFactory> fileFactory;
    std::unique_ptr<tav::tavSceneapi_oo> fileWrapper;
};

// Ten vertices go in, but only those the triangles use come out, renumbered by first use: 5, 2, 9,
// 7 become 0, 1, 2, 3, so triangle 2,5,7 is written as 1,0,3. The grey is 128/255 = 0.501961.
TEST_F(SceneTextTest, MeshObject) {
    auto mesh = Dtk_Make<Dtk_mesh>();
    for (int i = 0; i < 10; ++i) mesh->AddVertex(Dtk_pnt(i, 0.5, -i), Dtk_dir(0, 0, 1));
    auto face = Dtk_Make<Dtk_mesh_face>();
    face->AddTriangle(5, 2, 9);
    face->AddTriangle(2, 5, 7);
    mesh->AddMeshFace(face);
    translator.sendMesh(mesh, -1, 0, "Bracket");
    EXPECT_EQ(text(), R"(object "Bracket" {
geometry "triangles" {
"vertices" [ 5 0.5 -5,2 0.5 -2,9 0.5 -9,7 0.5 -7 ] ,
"normals" [ 0 0 1,0 0 1,0 0 1,0 0 1 ] ,
"uv_tex" [ ] ,
"triangles" [ 0,1,2,1,0,3 ] ,
}
material "color:128:128:128" {
surface "tav_diffuse" {
"diffuse" 0.501961 0.501961 0.501961,
}
}
}
)");
}

TEST_F(SceneTextTest, TexturedMaterial) {
    char pattern[] = "/tmp/texturesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp fills in the X's in place, so the name is copied only after the call.
    const std::string folder = pattern;
    std::ofstream(folder + "/wood.png") << "image";
    kit.searchFolders = {folder + "/"};
    // The second colour gives the material its name and its diffuse value: 51/255 = 0.2, 102/255 =
    // 0.4. Of the image name, only the part after "> " ends up in the texture path.
    kit.renderInfos[3] = Dtk_Make<Dtk_RenderInfos>(
        Dtk_Make<Dtk_LightMap>(Dtk_RGB(-1, 0, 0), Dtk_RGB(51, 102, 255), Dtk_RGB(255, 255, 255)),
        Dtk_Make<Dtk_TextureInfos>("Image > wood.png", 0.25, 0.5, 0.75, 2.0, 3.0));
    translator.sendMaterial("Bracket", 3, true);
    std::string out = text();
    // rmdir removes only an empty folder, so the image goes first.
    std::remove((folder + "/wood.png").c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(out, R"(material "color:51:102:255" {
surface "tav_advanced" {
"diffuse" 0.2 0.4 1,
"specular" 1 1 1,
"fresnel" on,
"roughness" 0,
"ior" 1.5,
"glossy" on,
"glossy_samples" 9,
"alpha" 1,
"diffuse" ! "texture2_rgb" {
"uv_projection" 4,
"uv_flags" 44,
"texture" ")" + folder +
                       R"(/wood.png",
"default_color" 0 0 0,
"uv_angle" 0.25,
"uv_shift_u" 0.5,
"uv_shift_v" 0.75,
"uv_scale_u" 2,
"uv_scale_v" 3,
},
}
}
)");
}

TEST_F(SceneTextTest, NurbsFace) {
    std::vector<Dtk_pnt> points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5}};
    auto face = Dtk_Make<dtk::mem::Face>();
    // Degree 1 is written as order 2, and knots 0 and 1 of multiplicity 2 as 0,0,1,1. Poles are
    // written multiplied by their weight: (10, 10, 5) with 0.5 becomes 5, 5, 2.5, 0.5.
    face->surface = dtk::mem::Surface::Of(Dtk_Make<Dtk_NurbsSurface>(1, 1, Dtk_KnotVector{{0, 1}, {2, 2}},
                                                                     Dtk_KnotVector{{0, 1}, {2, 2}}, points,
                                                                     std::vector<double>{1, 1, 1, 0.5}));
    auto loop = face->AddLoop(Dtk_OuterSet);
    loop->AddCurve(Dtk_Make<Dtk_NurbsCurve>(1, Dtk_KnotVector{{0, 1}, {2, 2}},
                                            std::vector<Dtk_pnt>{{0, 0, 0}, {1, 0, 0}}, std::vector<double>{}, 0.0,
                                            1.0));
    // Starts where the first curve ends, so the shared point is written once and this curve's
    // range 0..1 moves to 1..2. Three points plus order 2 give the knots 0,0,1,2,2.
    loop->AddCurve(Dtk_Make<Dtk_NurbsCurve>(1, Dtk_KnotVector{{0, 1}, {2, 2}},
                                            std::vector<Dtk_pnt>{{1, 0, 0}, {0, 1, 0}}, std::vector<double>{}, 0.0,
                                            1.0));
    translator.sendNurbsFace(face, -1, 0, "Bracket");
    // the two linear curves join into one edge of five knots
    EXPECT_EQ(text(), R"(object "Bracket" {
geometry "nurbs" {
"umin" 0.0000000000000000,
"umax" 1.0000000000000000,
"vmin" 0.0000000000000000,
"vmax" 1.0000000000000000,
"uorder" 2,
"vorder" 2,
"uknot" [ 0.0000000000000000,0.0000000000000000,1.0000000000000000,1.0000000000000000 ] ,
"vknot" [ 0.0000000000000000,0.0000000000000000,1.0000000000000000,1.0000000000000000 ] ,
"Pw" [ 0.0000000000000000,0.0000000000000000,0.0000000000000000,1.0000000000000000,10.0000000000000000,0.0000000000000000,0.0000000000000000,1.0000000000000000,0.0000000000000000,
10.0000000000000000,0.0000000000000000,1.0000000000000000,5.0000000000000000,5.0000000000000000,2.5000000000000000,0.5000000000000000 ] ,
"trim_nedges" [ 1 ] ,
"trim_inside" [ 1 ] ,
"edge_order" [ 2 ] ,
"edge_nknots" [ 5 ] ,
"edge_min" [ 0.0000000000000000 ] ,
"edge_max" [ 2.0000000000000000 ] ,
"edge_knot" [ 0.0000000000000000,0.0000000000000000,1.0000000000000000,2.0000000000000000,2.0000000000000000 ] ,
"edge_uvw" [ 0.0000000000000000,0.0000000000000000,1.0000000000000000,1.0000000000000000,0.0000000000000000,1.0000000000000000,0.0000000000000000,1.0000000000000000,1.0000000000000000 )"
                      "\n"
                      R"(] ,
}
material "color:128:128:128" {
surface "tav_diffuse" {
"diffuse" 0.501961 0.501961 0.501961,
}
}
}
)");
}

}  // namespace
