// The live-link factory reading the live library's documents with TinyXML:
// the running renderers and the scene trees its choice is made from.
#include <sceneapi/RepeatLinkFactory.h>

#include "live_fakes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <tuple>

namespace {

using Instances = std::vector<std::tuple<int32_t, int64_t, int32_t>>;

// Turns the instances into tuples, which compare with == and can be written as brace lists. The
// order is version, process id, port, and the list order is kept, so the tests check that as well.
Instances flat(const std::vector<tav::LiveInstance>& list) {
    Instances out;
    for (const tav::LiveInstance& i : list) out.emplace_back(i.version_major, i.process_id, i.livelink_port);
    return out;
}

// The values go in unescaped. That lets a test pass text that is not a number, or a character
// reference such as "&#50;", which the parser has to decode.
std::string renderer(const std::string& version, const std::string& pid, const std::string& port) {
    return "<renderer><version_major>" + version + "</version_major><process_id>" + pid +
           "</process_id><livelink_port>" + port + "</livelink_port></renderer>";
}

TEST(LiveDocuments, ListsTheRenderersWithinTheRange) {
    // The tags are never closed, so each one adds a level and the last sits 100000 deep.
    std::string deep;
    for (int k = 0; k < 100000; ++k) deep += "<a>";
    // The "/>" stands inside an attribute value, so each tag stays open and the depth grows to
    // 1001. A scan that took it for a closer would see almost no nesting.
    std::string quoted_closers = "<r>";
    for (int k = 0; k < 1000; ++k) quoted_closers += "<a x=\"/>\">";
    // One case a row.
    // clang-format off
    const struct {
        const char* what;
        std::string document;
        // Empty when no renderer may be listed. A version that is missing or has no digits reads 0
        // and so falls outside the range, while a missing process id or port merely shows up as 0
        // in a listed renderer.
        Instances expected;
    } cases[] = {
        {"two renderers, one out of range",
         "<list>" + renderer("8", "100", "33880") + renderer("9", "200", "33881") + renderer("6", "300", "1") + "</list>",
         {{8, 100, 33880}}},
        {"numbers read like strtol, saturated",
         "<l>" + renderer(" +8x", "99999999999", "-99999999999") + "</l>", {{8, INT32_MAX, INT32_MIN}}},
        {"values found below the child, the child itself first",
         "<l><version_major>8<process_id>5</process_id></version_major>"
         "<x><y><version_major>8</version_major></y><livelink_port>7</livelink_port></x></l>",
         {{8, 5, 0}, {8, 0, 7}}},
        {"missing values read 0", "<l><r><version_major>8</version_major></r><r/></l>", {{8, 0, 0}}},
        {"no digits", "<l>" + renderer("eight", "1", "2") + renderer("8", "", "") + "</l>", {{8, 0, 0}}},
        {"a child element in place of the text", "<l><r><version_major><b/>8</version_major></r></l>", {}},
        {"no root element", "", {}},
        {"not XML", "garbage { ] \x01", {}},
        {"root without children", "<list/>", {}},
        {"nested too deep to be read", deep, {}},
        {"closers inside quotes do not hide the depth", quoted_closers, {}},
        // Found by fuzzing: TinyXML stepped past the end over a UTF-8 lead byte.
        {"UTF-8 lead bytes in names", "<<><\xd2" "><\xd2" "0>8verssion_major><<<><ion_major><<<><\xd2" "><\x99" "\x99" "p/><>ve\xf1" "\xf1" "<\xd2" "\xf1" "\xf1" "", {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ends of the range are 8, so versions 9 and 6 drop out. In the row with nested
        // values, the first child is itself the version element and holds process id 5, giving {8,
        // 5, 0}; the second has its version two levels down and no process id, giving {8, 0, 7}.
        EXPECT_EQ(flat(tav::read_running_renderers(c.document.c_str(), 8, 8)), c.expected);
    }
}

// Markup that TinyXML reads past without counting a tag, in front of a
// nesting far too deep for its recursion: none of it may hide the depth.
TEST(LiveDocuments, NoMarkupHidesTheNesting) {
    std::string deep;
    for (int k = 0; k < 40000; ++k) deep += "<a>";
    // Each entry would mislead a simple depth count in its own way. A lone quote could seem to
    // open a string that swallows every tag behind it, and the "</r></r>" inside a comment, CDATA
    // section or attribute could seem to close levels that are still open.
    const char* hiders[] = {
        "<!--'-->",          "<!--\"-->",     "<!-- </r></r> -->",    "<?pi '?>",       "<?xml version='1.0'?>",
        "<?xml x='?>",       "<![CDATA[']]>", "<![CDATA[</r></r>]]>", "<!DOCTYPE r '>", "<b c=\"'\"/>",
        "<b c='</r></r>'/>", "<b>'</b>",      "<b>&#x27;</b>",        "\xef\xbb\xbf",
    };
    for (const char* hider : hiders) {
        SCOPED_TRACE(hider);
        const std::string document = std::string("<r>") + hider + deep;
        EXPECT_TRUE(tav::read_running_renderers(document.c_str(), 5, 20).empty());
        const tav::SceneTreeFacts facts = tav::read_scene_tree(document.c_str(), "a", 50000);
        // A tree that is refused counts neither as empty nor as named, so it cannot pass for a
        // free scene or for the wanted one.
        EXPECT_FALSE(facts.empty);
        EXPECT_FALSE(facts.named);
    }
    // TinyXML takes a lead byte and the bytes behind it as one character, so
    // each "</a>" here is text to it and every <a> nests.
    std::string eaten = "<r>";
    // The byte 0xE0 announces a three-byte character, so it takes the "<" and "/" behind it along.
    // What is left of the closer is the text "a>", and the depth reaches 40001 although the tags
    // look balanced.
    for (int k = 0; k < 40000; ++k) eaten += "<a>\xe0</a>";
    EXPECT_TRUE(tav::read_running_renderers(eaten.c_str(), 5, 20).empty());
    EXPECT_FALSE(tav::read_scene_tree(eaten.c_str(), "a", 50000).named);
}

TEST(LiveDocuments, CommentsDeclarationsAndCdataStillRead) {
    // The counterpart to the refusals above: the same kinds of markup in a shallow document must
    // not get it turned away. The quotes and the ">" inside attribute values belong to that check.
    const std::string document =
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding='UTF-8'?>\n<!DOCTYPE list>\n<!-- renderers: <a> ' -->"
        "<list note=\"a > b, 'c'\" other='\"'><?pi x='?>" +
        renderer("8", "100", "33880") + "<![CDATA[ <x> ' ]]><b>&apos;\xc3\xa9 &#x27; \xe2\x82\xac</b>" +
        renderer("8", "&#50;", "1") + "<c/></list>";
    // The reference "&#50;" is the character "2", hence process id 2. The b and c elements hold no
    // version, read 0 and drop out of the range.
    EXPECT_EQ(flat(tav::read_running_renderers(document.c_str(), 8, 8)), (Instances{{8, 100, 33880}, {8, 2, 1}}));
}

TEST(LiveDocuments, TruncatedOrHostileDocumentsNeverListAWrongRenderer) {
    const std::string whole = "<list>" + renderer("8", "100", "33880") + renderer("9", "200", "33881") + "</list>";
    // The bound is inclusive, so the last round reads the whole document and the first an empty
    // one.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        for (const tav::LiveInstance& i : tav::read_running_renderers(whole.substr(0, n).c_str(), 8, 8)) {
            EXPECT_EQ(i.version_major, 8);
            // A cut inside "100" leaves 1 or 10, and a cut before its digits leaves 0; such
            // partial numbers are accepted. The version has a single digit, so a cut can lose it
            // but not turn it into another one.
            EXPECT_TRUE(i.process_id == 100 || i.process_id == 0 || i.process_id == 1 || i.process_id == 10)
                << i.process_id;
        }
    }
    // About a million digits. Length alone is no reason to refuse a document, and the number must
    // stop at INT32_MAX instead of wrapping.
    const std::string huge_text(1 << 20, '9');
    EXPECT_EQ(flat(tav::read_running_renderers(("<l>" + renderer("8", huge_text, "1") + "</l>").c_str(), 8, 8)),
              (Instances{{8, INT32_MAX, 1}}));
}

TEST(LiveDocuments, FactoryListsThroughTheQueryInterface) {
    ScriptedQuery query;
    query.lists = {"<l>" + renderer("8", "1", "2") + renderer("9", "3", "4") + "</l>"};
    tav::RepeatLinkFactory factory;
    // Both bounds count as inside the range, which is why versions 8 and 9 are both listed.
    factory.set_version_range(8, 9);
    EXPECT_EQ(flat(factory.list_instances(&query)), (Instances{{8, 1, 2}, {9, 3, 4}}));
    // The scripted list is still set, so the empty result comes from the null answer alone.
    query.list_is_null = true;
    EXPECT_TRUE(factory.list_instances(&query).empty());
}

const std::string empty_scene = "<tree><scene/></tree>";
const std::string empty_with_leaves = "<tree><scene><camera name=\"c\"/><light/></scene></tree>";
const std::string root_only = "<tree/>";
// The group has a child of its own, and that is what makes this scene count as held. The camera
// and light above are leaves and do not.
const std::string full_scene = "<tree><scene><group name=\"other\"><object/></group></scene></tree>";
const std::string named_level_2 = "<tree><scene><group name=\"P\"><object/></group></scene></tree>";
const std::string named_level_3 = "<tree><scene><group name=\"A\"><group name=\"P\"/></group></scene></tree>";
const std::string named_active = "<tree><scene><group name=\"P\" modelset=\"active\"><object/></group></scene></tree>";
// Differs from the scene before only in the capital letter: the value must match "active" exactly,
// or the group is passed over.
const std::string named_hidden = "<tree><scene><group name=\"P\" modelset=\"Active\"><object/></group></scene></tree>";
const std::string named_below_hidden =
    "<tree><scene><group name=\"A\" modelset=\"\"><group name=\"P\"/></group></scene></tree>";

TEST(LiveDocuments, ChoosesByNameThenAnyThenEmptyScene) {
    struct Case {
        const char* what;
        std::string scene_name;
        bool accept_any;
        std::vector<std::tuple<int32_t, int64_t, std::string>> renderers;  // version, pid, scene tree
        // The process id of the expected choice. 0 stands for no choice, so the rows number their
        // renderers from 1.
        int64_t chosen;
        bool named;
    };
    // The order is a scene with the wanted name, then any renderer if that is allowed, then an
    // empty scene. Within a step the highest version wins and the earlier entry breaks a tie: of
    // versions 8, 9 and 9 the second is taken. The version also limits how deep the name is looked
    // for, so the same tree is found by 7 and missed by 6.
    const Case cases[] = {
        {"an empty scene when no name is wanted", "", false, {{8, 1, full_scene}, {8, 2, empty_scene}}, 2, false},
        {"leaves alone still make an empty scene", "", false, {{8, 1, empty_with_leaves}}, 1, false},
        {"a root without children is not empty", "", false, {{8, 1, root_only}}, 0, false},
        {"every scene held: none", "", false, {{8, 1, full_scene}, {8, 2, named_level_2}}, 0, false},
        {"the named scene before an empty one", "P", false, {{8, 1, empty_scene}, {8, 2, named_level_2}}, 2, true},
        {"equal versions: the earlier", "P", false, {{8, 1, named_level_2}, {8, 2, named_level_2}}, 1, true},
        {"a higher version wins over an earlier", "P", false, {{7, 1, named_level_2}, {8, 2, named_level_2}}, 2, true},
        {"three levels down, version 7", "P", false, {{7, 1, named_level_3}}, 1, true},
        {"three levels down, version 6", "P", false, {{6, 1, named_level_3}}, 0, false},
        {"two levels down, version 6", "P", false, {{6, 1, named_level_2}}, 1, true},
        {"modelset active counts", "P", false, {{8, 1, named_active}}, 1, true},
        {"modelset other than active hides", "P", false, {{8, 1, named_hidden}}, 0, false},
        {"hidden above hides below", "P", false, {{8, 1, named_below_hidden}}, 0, false},
        {"names compare case-sensitively", "p", false, {{8, 1, named_level_2}}, 0, false},
        {"any renderer when allowed", "", true, {{8, 1, full_scene}}, 1, false},
        {"any: the highest version", "", true, {{8, 1, full_scene}, {9, 2, full_scene}, {9, 3, full_scene}}, 2, false},
        {"any before an empty scene", "P", true, {{8, 1, empty_scene}, {9, 2, full_scene}}, 2, false},
        {"named before any", "P", true, {{9, 1, full_scene}, {8, 2, named_level_2}}, 2, true},
        {"the named scene is not wanted without a name", "", false, {{8, 1, named_level_2}}, 0, false},
        {"no renderers", "P", true, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedQuery query;
        std::vector<tav::LiveInstance> list;
        for (const auto& [version, pid, tree] : c.renderers) {
            tav::LiveInstance i;
            i.version_major = version;
            i.process_id = pid;
            // A port derived from the process id lets the check below show that the whole instance
            // came back, not just its id.
            i.livelink_port = 1000 + static_cast<int32_t>(pid);
            list.push_back(i);
            query.trees[pid] = tree;
        }
        // A new factory for each row, so a name found in one row cannot carry over into the next.
        tav::RepeatLinkFactory factory;
        factory.set_scene_name(c.scene_name);
        factory.set_accept_any_instance(c.accept_any);
        const tav::LiveInstance chosen = factory.choose_instance(&query, list);
        EXPECT_EQ(chosen.process_id, c.chosen);
        // With no choice the instance comes back zeroed, port included.
        EXPECT_EQ(chosen.livelink_port, c.chosen ? 1000 + c.chosen : 0);
        EXPECT_EQ(factory.found_named_scene(), c.named);
    }
}

TEST(LiveDocuments, RefusedSelectionsAreNotReleasedNullTreesAre) {
    ScriptedQuery query;
    // The three renderers differ only in how they fail: 1 refuses the selection, 2 has no tree
    // entry, and 3 has a tree that does not parse.
    query.refused = {1};
    query.trees[3] = "<not xml";
    std::vector<tav::LiveInstance> list(3);
    for (int k = 0; k < 3; ++k) {
        list[k].version_major = 8;
        list[k].process_id = k + 1;
    }
    tav::RepeatLinkFactory factory;
    factory.set_scene_name("P");
    factory.set_accept_any_instance(true);
    const tav::LiveInstance chosen = factory.choose_instance(&query, list);
    // 1 refused: no release; 2 has no tree: released; 3 has an unreadable tree:
    // taken as any renderer, and released.
    EXPECT_EQ(query.calls, (std::vector<std::string>{"select 1", "select 2", "scene_tree", "release", "select 3",
                                                     "scene_tree", "release"}));
    // All three have version 8, so the earliest one that qualifies would win. That 3 is chosen
    // shows that a missing tree rules out a renderer even when any is accepted, while an
    // unreadable one does not.
    EXPECT_EQ(chosen.process_id, 3);
    EXPECT_FALSE(factory.found_named_scene());
}

TEST(LiveDocuments, FindsElementsByNameAndTag) {
    TiXmlDocument document;
    document.Parse("<a name=\"x\"><b><c name=\"y\"/></b><c name=\"z\" modelset=\"off\"><d name=\"w\"/></c></a>");
    const TiXmlElement* root = document.RootElement();
    // The limit counts the root as level 1, so a limit of 0 finds nothing. The element named y
    // sits on level 3, below a and b, and is missed with a limit of 2.
    EXPECT_EQ(tav::find_named_node(root, "x", 1), root);
    EXPECT_EQ(tav::find_named_node(root, "x", 0), nullptr);
    EXPECT_EQ(tav::find_named_node(root, "y", 2), nullptr);
    ASSERT_NE(tav::find_named_node(root, "y", 3), nullptr);
    // The limit of 9 is ample; w is not found because the element around it has a modelset other
    // than active.
    EXPECT_EQ(tav::find_named_node(root, "w", 9), nullptr);
    EXPECT_EQ(tav::find_element(root, "a"), root);
    ASSERT_NE(tav::find_element(root, "c"), nullptr);
    // The search goes down before it goes sideways: the c inside b comes before the c next to b,
    // although that one is nearer to the root.
    EXPECT_STREQ(tav::find_element(root, "c")->Attribute("name"), "y");
    EXPECT_EQ(tav::find_element(root, "e"), nullptr);
    EXPECT_EQ(tav::find_element(nullptr, "a"), nullptr);
}

}  // namespace
