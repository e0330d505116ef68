#include "occt_jt_check.h"

#include <BinMDF_ADriverTable.hxx>
#include <BinXCAFDrivers.hxx>
#include <Message.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TDocStd_FormatVersion.hxx>

#include <cstdint>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace dtk_occt {

namespace {

// Reads little-endian values and counted strings within [at, end).
class Cursor {
public:
    Cursor(const std::string& bytes, size_t at, size_t end) : bytes_(bytes), at_(at), end_(end) {}

    bool integer(int32_t& value) {
        uint64_t v;
        if (!unsigned_value(4, v)) return false;
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool unsigned_value(size_t width, uint64_t& value) {
        if (end_ - at_ < width) return false;
        value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint64_t(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += width;
        return true;
    }
    // A length, then that many characters of `width` bytes each.
    bool text(size_t width, std::string* out = nullptr) {
        int32_t length;
        if (!integer(length) || length < 0 || static_cast<uint64_t>(length) * width > end_ - at_) return false;
        if (out) out->assign(bytes_, at_, static_cast<size_t>(length) * width);
        at_ += static_cast<size_t>(length) * width;
        return true;
    }
    bool chars(size_t n, std::string& out) {
        if (end_ - at_ < n) return false;
        out.assign(bytes_, at_, n);
        at_ += n;
        return true;
    }
    // A count, then at most as many items as the rest could hold.
    bool count(int32_t& n, size_t smallest_item) {
        return integer(n) && n >= 0 && static_cast<uint64_t>(n) * smallest_item <= end_ - at_;
    }
    bool skip(size_t n) {
        if (end_ - at_ < n) return false;
        at_ += n;
        return true;
    }
    bool at_end() const { return at_ == end_; }
    size_t offset() const { return at_; }

private:
    const std::string& bytes_;
    size_t at_;
    const size_t end_;
};

const char kMagic[] = "BINFILE";
const size_t kMagicSize = 7, kHeaderSize = 13 * 4;

bool known_attribute_types(const TColStd_SequenceOfAsciiString& names) {
    Handle(BinMDF_ADriverTable) drivers = BinXCAFDrivers::AttributeDrivers(Message::DefaultMessenger());
    drivers->AssignIds(names);
    for (int i = 1; i <= names.Length(); ++i) {
        if (drivers->GetDriver(i).IsNull()) return false;
    }
    return true;
}

// Storage version, date, schema name and version, application name and
// version, data type, then the user lines, among them the attribute types.
bool information(Cursor& c, TColStd_SequenceOfAsciiString& types) {
    int32_t objects, lines;
    std::string version_text, line;
    if (!c.integer(objects) || objects < 0 || !c.text(1, &version_text)) return false;
    if (version_text.empty() || version_text.size() > 3) return false;
    int version = 0;
    for (char d : version_text) {
        if (d < '0' || d > '9') return false;
        version = version * 10 + (d - '0');
    }
    // This kit writes only the current version (the one whose section table
    // ends in ":"); older ones are read differently.
    if (version != TDocStd_FormatVersion_CURRENT) return false;
    if (!c.text(1) || !c.text(1) || !c.text(1) || !c.text(2) || !c.text(1) || !c.text(2)) return false;
    if (!c.count(lines, 4)) return false;
    int state = 0;  // 0 before START_TYPES, 1 within, 2 after END_TYPES
    for (int32_t i = 0; i < lines; ++i) {
        if (!c.text(1, &line)) return false;
        if (line.find('\0') != std::string::npos) return false;
        if (state == 0 && line == "START_TYPES")
            state = 1;
        else if (state == 1 && line == "END_TYPES")
            state = 2;
        else if (state == 1)
            types.Append(TCollection_AsciiString(line.c_str()));
    }
    return state == 2 && c.at_end() && known_attribute_types(types);
}

bool comments(Cursor& c) {
    int32_t n;
    if (!c.count(n, 4)) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!c.text(2)) return false;
    }
    return c.at_end();
}

// The label tree behind the section table, as the reader walks it: per label
// its size in bytes, its attribute records (type, number, length and data;
// a negative number marks a record followed by a stream of its own size),
// an end marker, then its children by tag and an end marker. The reader
// resolves the numbers that tree nodes and graph nodes (colour, layer and
// material links) give of each other without looking at the type, so every
// such number must name a record of the same type, and every record its own
// number.
class LabelTree {
public:
    LabelTree(const std::string& bytes, Cursor& c, const TColStd_SequenceOfAsciiString& types) : bytes_(bytes), c_(c) {
        for (int i = 1; i <= types.Length(); ++i) {
            if (types(i) == "TDataStd_TreeNode") tree_node_ = i;
            if (types(i) == "XCAFDoc_GraphNode") graph_node_ = i;
        }
        type_count_ = types.Length();
    }

    bool whole() {
        int32_t root_tag;
        if (!c_.integer(root_tag) || root_tag != 0 || !label(0) || !c_.at_end()) return false;
        for (const Link& link : links_) {
            auto it = types_.find(link.to);
            if (it == types_.end() || it->second != link.type) return false;
        }
        return true;
    }

private:
    struct Link {
        int32_t to;
        int32_t type;
    };

    bool label(int depth) {
        if (depth > 256) return false;  // the reader recurses per level
        const size_t start = c_.offset();
        uint64_t size;
        if (!c_.unsigned_value(8, size)) return false;
        for (;;) {
            int32_t type, number, length;
            if (!c_.integer(type)) return false;
            if (type <= 0) {
                if (type != -1) return false;
                break;
            }
            if (type > type_count_ || !c_.integer(number) || number == 0 || number == INT32_MIN ||
                !c_.integer(length) || length < 0) {
                return false;
            }
            const size_t data = c_.offset();
            if (!c_.skip(static_cast<size_t>(length))) return false;
            if (!types_.emplace(number < 0 ? -number : number, type).second) return false;
            if ((type == tree_node_ || type == graph_node_) && !references(type, data, static_cast<size_t>(length))) {
                return false;
            }
            if (number < 0) {
                uint64_t stream;
                const size_t at = c_.offset();
                if (!c_.unsigned_value(8, stream) || stream < 8 || !c_.skip(static_cast<size_t>(stream - 8)) ||
                    c_.offset() - at != stream) {
                    return false;
                }
            }
        }
        for (;;) {
            int32_t tag;
            if (!c_.integer(tag)) return false;
            if (tag < 0) {
                if (tag != -2) return false;
                break;
            }
            if (!label(depth + 1)) return false;
        }
        return c_.offset() - start == size;
    }

    // A tree node: father, previous, next and first child (-1 for none); a
    // graph node: its fathers, -1, its children, -1.
    bool references(int32_t type, size_t at, size_t length) {
        Cursor data(bytes_, at, at + length);
        const int lists = type == tree_node_ ? 4 : 2;
        for (int i = 0; i < lists; ++i) {
            int32_t n = 0;
            if (type == tree_node_) {
                if (!data.integer(n)) return false;
                if (n != -1) links_.push_back({n, type});
                continue;
            }
            while (data.integer(n) && n != -1) links_.push_back({n, type});
            if (n != -1) return false;
        }
        return true;
    }

    const std::string& bytes_;
    Cursor& c_;
    int tree_node_ = -1, graph_node_ = -1, type_count_ = 0;
    std::unordered_map<int32_t, int32_t> types_;  // record number -> type
    std::vector<Link> links_;
};

// Named sections with their positions, up to the end section (":"). The
// reader copies a name into 512 bytes and seeks to every position.
bool section_table(Cursor& c, size_t size) {
    const size_t width = 8;
    for (int sections = 0; sections < 64; ++sections) {
        int32_t length;
        std::string name;
        uint64_t offset, bytes, post_read;
        if (!c.integer(length) || length <= 0 || length > 511 || !c.chars(static_cast<size_t>(length), name))
            return false;
        const size_t terminator = name.find('\0');
        if (terminator == std::string::npos) return false;
        name.resize(terminator);
        if (!c.unsigned_value(width, offset) || !c.unsigned_value(width, bytes) ||
            !c.unsigned_value(width, post_read)) {
            return false;
        }
        if (offset > size || bytes > size - offset) return false;
        if (name == ":") return true;
    }
    return false;
}

}  // namespace

bool plausibleBinaryXcaf(const std::string& payload) {
    if (payload.size() < kMagicSize + kHeaderSize || payload.compare(0, kMagicSize, kMagic) != 0) return false;
    Cursor header(payload, kMagicSize, kMagicSize + kHeaderSize);
    int32_t h[13];
    for (int32_t& v : h) header.integer(v);
    // testindian, binfo, einfo, bcomment, ecomment, the sections this format
    // does not use (-1), edata. The reader's section loop stops only where
    // the information and the comments end exactly at bcomment and edata; any
    // other position sends it round for ever.
    if (h[0] != 0x04030201 || h[1] != static_cast<int32_t>(kMagicSize)) return false;
    const int64_t info_end = h[2], comment_begin = h[3], comment_end = h[4];
    if (info_end < static_cast<int64_t>(kMagicSize + kHeaderSize) || comment_begin != info_end ||
        comment_end < comment_begin || comment_end > static_cast<int64_t>(payload.size())) {
        return false;
    }
    for (int i = 5; i < 12; ++i) {
        if (h[i] != -1) return false;
    }
    if (h[12] != comment_end) return false;
    Cursor info(payload, kMagicSize + kHeaderSize, static_cast<size_t>(info_end));
    TColStd_SequenceOfAsciiString types;
    if (!information(info, types)) return false;
    Cursor comment(payload, static_cast<size_t>(comment_begin), static_cast<size_t>(comment_end));
    if (!comments(comment)) return false;
    Cursor table(payload, static_cast<size_t>(comment_end), payload.size());
    if (!section_table(table, payload.size())) return false;
    LabelTree tree(payload, table, types);
    return tree.whole();
}

}  // namespace dtk_occt
