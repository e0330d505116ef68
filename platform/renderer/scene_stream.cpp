/*
 * Turns the bytes of a scene stream into a tree of named blocks, and rejects the whole stream at
 * the first malformed part. A lexer cuts the bytes into tokens; the parser pulls them one at a
 * time and gathers them into statements that end at a newline or a brace. An opening brace makes
 * the gathered tokens a block's header and pushes the block on a stack, and the closing brace
 * moves it into its parent. Both sides share the in_array flag, which the parser switches at
 * brackets and the lexer reads.
 */
#include "scene_stream.h"

#include <cstring>

namespace quorvex::renderer {
namespace {

enum class Tok {
    word,
    string,
    bytes,
    block,
    open_brace,
    close_brace,
    open_bracket,
    close_bracket,
    comma,
    bang,
    newline,
    end
};

struct Token {
    Tok kind = Tok::end;
    std::string text;  // word or decoded string
};

// Each of these ends a word even without a space before it: group{ gives the word group and then
// an open brace.
bool is_special(unsigned char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == '!' || c == '"';
}

// The newline is left out because it is a token of its own, the one that ends a statement.
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Lexer {
public:
    Lexer(const unsigned char* data, std::size_t size) : p_(data), n_(size) {}

    // After a failure this is where the lexer stood: at the first byte of a bad binary block, or
    // at the line end that broke a quoted string.
    std::size_t position() const { return i_; }
    const std::string& error() const { return error_; }
    // The parser must switch this before it asks for the next token, since byte 0x01 starts a
    // binary block only while it is true.
    bool in_array = false;

    // False on malformed input (error() tells why).
    bool next(Token& t) {
        t.text.clear();
        for (;;) {
            while (i_ < n_ && is_space(p_[i_])) ++i_;
            // The skip stops before the newline, so a statement followed by a comment still gets
            // the newline token that ends it.
            if (i_ + 1 < n_ && p_[i_] == '/' && p_[i_ + 1] == '/') {
                while (i_ < n_ && p_[i_] != '\n') ++i_;
                continue;
            }
            break;
        }
        if (i_ >= n_) {
            t.kind = Tok::end;
            return true;
        }
        const unsigned char c = p_[i_];
        switch (c) {
            case '\n':
                ++i_;
                t.kind = Tok::newline;
                return true;
            case '{':
                ++i_;
                t.kind = Tok::open_brace;
                return true;
            case '}':
                ++i_;
                t.kind = Tok::close_brace;
                return true;
            case '[':
                ++i_;
                t.kind = Tok::open_bracket;
                return true;
            case ']':
                ++i_;
                t.kind = Tok::close_bracket;
                return true;
            case ',':
                ++i_;
                t.kind = Tok::comma;
                return true;
            case '!':
                ++i_;
                t.kind = Tok::bang;
                return true;
            case '"':
                return quoted(t);
            case 0x01:
                return binary_block(t);
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) return fail("control byte outside a string");
        // The byte at i_ is neither blank, control nor special here, so the word has at least one
        // byte: text[0] below exists and the position advances.
        const std::size_t start = i_;
        while (i_ < n_ && p_[i_] > 0x20 && p_[i_] != 0x7F && !is_special(p_[i_])) ++i_;
        t.text.assign(reinterpret_cast<const char*>(p_ + start), i_ - start);
        if (t.text.size() >= 2 && (t.text.compare(0, 2, "xX") == 0 || t.text.compare(0, 2, "bX") == 0)) {
            // The prefix has to be read first, because decoding overwrites the same string. Both
            // xX41 and bX41 decode to the byte 4 * 16 + 1 = 65, "A", but only the first becomes a
            // string token that can name a block.
            const bool bytes = t.text[0] == 'b';
            if (!decode_hex(t.text, 2, t.text)) return fail("malformed hexadecimal text");
            t.kind = bytes ? Tok::bytes : Tok::string;
            return true;
        }
        if (t.text == "#print" || t.text == "#error") return message(t);
        if (t.text[0] == '#' && t.text != "#define" && t.text != "#modify") return fail("unknown directive");
        t.kind = Tok::word;
        return true;
    }

private:
    bool fail(const char* why) {
        error_ = why;
        return false;
    }

    static bool decode_hex(const std::string& in, std::size_t from, std::string& out) {
        if ((in.size() - from) % 2 != 0) return false;
        // Decoding fills a separate string because the caller passes one string as both input and
        // output. A prefix with no digits after it decodes to an empty string; an odd number of
        // digits is refused.
        std::string decoded;
        decoded.reserve((in.size() - from) / 2);
        for (std::size_t k = from; k < in.size(); k += 2) {
            const int hi = hex_value(static_cast<unsigned char>(in[k]));
            const int lo = hex_value(static_cast<unsigned char>(in[k + 1]));
            if (hi < 0 || lo < 0) return false;
            decoded += static_cast<char>(hi * 16 + lo);
        }
        out = std::move(decoded);
        return true;
    }

    bool quoted(Token& t) {
        // There are no escapes: a backslash is an ordinary byte, and the first quote ends the
        // string.
        const std::size_t start = ++i_;
        while (i_ < n_ && p_[i_] != '"') {
            if (p_[i_] == '\n' || p_[i_] == '\r') return fail("line end inside a quoted string");
            ++i_;
        }
        if (i_ >= n_) return fail("unterminated string");
        t.text.assign(reinterpret_cast<const char*>(p_ + start), i_ - start);
        ++i_;
        t.kind = Tok::string;
        return true;
    }

    // "#print" and "#error" carry their text unescaped up to a quote that ends the line.
    bool message(Token& t) {
        if (i_ + 1 >= n_ || p_[i_] != ' ' || p_[i_ + 1] != '"') return fail("message without its text");
        const std::size_t start = i_ + 2;
        std::size_t k = start;
        for (;; ++k) {
            if (k >= n_) return fail("unterminated message");
            // A quote elsewhere in the line belongs to the text, so #print "a "b" c" yields a "b"
            // c. The newline itself is not consumed and still ends the statement.
            if (p_[k] == '"' && (k + 1 == n_ || p_[k + 1] == '\n')) break;
        }
        t.text.assign(reinterpret_cast<const char*>(p_ + start), k - start);
        i_ = k + 1;
        t.kind = Tok::word;  // the statement's text does not matter to the scene
        return true;
    }

    bool binary_block(Token& t) {
        if (!in_array) return fail("binary block outside an array");
        // The block's header takes eight bytes: three marker bytes, the type letter and a
        // four-byte count, lowest byte first.
        if (n_ - i_ < 8) return fail("truncated binary block");
        if (p_[i_ + 1] != 0x02 || p_[i_ + 2] != 0x03) return fail("bad binary block marker");
        const unsigned char letter = p_[i_ + 3];
        uint64_t width = 0;
        if (letter == 'c' || letter == 'f' || letter == 'i')
            width = 4;
        else if (letter == 'r')
            width = 8;
        else
            return fail("unknown binary block type");
        const uint64_t count = static_cast<uint64_t>(p_[i_ + 4]) | static_cast<uint64_t>(p_[i_ + 5]) << 8 |
                               static_cast<uint64_t>(p_[i_ + 6]) << 16 | static_cast<uint64_t>(p_[i_ + 7]) << 24;
        if (letter == 'c' && count % 3 != 0) return fail("float triples block with a partial triple");
        // The count is in elements, not bytes: letter c with count 6 is two triples and 6 * 4 = 24
        // bytes, so the position moves by 32. The count is below 2^32 and the width at most 8, so
        // the 64-bit product cannot overflow.
        const uint64_t bytes = count * width;
        if (bytes > n_ - i_ - 8) return fail("truncated binary block");
        // The array's contents are stepped over, not stored; the token only tells that a block
        // stood here.
        i_ += 8 + static_cast<std::size_t>(bytes);
        t.kind = Tok::block;
        return true;
    }

    const unsigned char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    std::string error_;
};

// The header of a block: the tokens of its statement up to the brace.
SceneNode node_from_header(const std::vector<Token>& header) {
    SceneNode node;
    std::size_t k = 0;
    while (k < header.size() && header[k].kind == Tok::word &&
           (header[k].text == "#define" || header[k].text == "#modify")) {
        if (header[k].text == "#define") node.definition = true;
        ++k;
    }
    // k stays on the token that gave the kind, so for a header that starts with a string, that
    // string also becomes the name below.
    if (k < header.size()) {
        if (header[k].kind == Tok::word)
            node.kind = header[k].text;
        else if (header[k].kind == Tok::string)
            node.kind = "shader";
    }
    for (; k < header.size(); ++k) {
        if (header[k].kind == Tok::string) {
            node.name = header[k].text;
            break;
        }
    }
    return node;
}

}  // namespace

StreamParse parse_scene_stream(const unsigned char* data, std::size_t size) {
    StreamParse result;
    Lexer lexer(data, size);
    std::vector<SceneNode> open;   // blocks not yet closed, innermost last
    std::vector<Token> statement;  // the first tokens since the last statement boundary
    bool pending = false;          // the statement has tokens (maybe more than are kept)
    auto keep = [&](Token&& token) {
        pending = true;
        // Eight tokens bound the memory a statement takes, however long its array is; pending
        // still records that it has content.
        if (statement.size() < 8) statement.push_back(std::move(token));
    };
    Token t;
    auto fail = [&](const std::string& why) {
        result.ok = false;
        result.error = why;
        result.offset = lexer.position();
        // Blocks already completed are dropped too, so a rejected stream never hands out part of a
        // scene.
        result.top.clear();
        return result;
    };
    auto end_statement = [&]() {
        if (pending) ++result.statements;
        statement.clear();
        pending = false;
    };
    for (;;) {
        if (!lexer.next(t)) return fail(lexer.error());
        switch (t.kind) {
            case Tok::end:
                if (lexer.in_array) return fail("stream ends inside an array");
                if (!open.empty()) return fail("stream ends inside a block");
                end_statement();
                result.ok = true;
                return result;
            case Tok::newline:
                // Inside an array a newline is plain spacing, so an array may run over many lines
                // within one statement.
                if (!lexer.in_array) end_statement();
                break;
            case Tok::open_brace: {
                if (lexer.in_array) return fail("block inside an array");
                // A newline ends the statement, so a brace on the line after its header is
                // rejected here as well.
                if (!pending) return fail("block without a header");
                if (open.size() >= max_block_depth) return fail("blocks nested too deeply");
                // The header must be read before end_statement clears its tokens. The header
                // itself counts as one statement.
                open.push_back(node_from_header(statement));
                end_statement();
                break;
            }
            case Tok::close_brace: {
                if (lexer.in_array) return fail("block closed inside an array");
                if (open.empty()) return fail("closing brace without an open block");
                // Counts a last statement that has no newline before the brace. A newline after
                // the brace then finds nothing pending and adds nothing.
                end_statement();
                // The block has to leave the stack first: after the pop, open.back() is its
                // parent, or the stack is empty and the block goes to the top level.
                SceneNode done = std::move(open.back());
                open.pop_back();
                (open.empty() ? result.top : open.back().children).push_back(std::move(done));
                break;
            }
            case Tok::open_bracket:
                if (lexer.in_array) return fail("array inside an array");
                lexer.in_array = true;
                // Reusing t after the move is fine, as next() clears its text and sets its kind
                // again.
                keep(std::move(t));
                break;
            case Tok::close_bracket:
                if (!lexer.in_array) return fail("closing bracket without an open array");
                lexer.in_array = false;
                keep(std::move(t));
                break;
            default:
                keep(std::move(t));
                break;
        }
    }
}

}  // namespace quorvex::renderer
