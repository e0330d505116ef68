// Statements, blocks and shader definitions of the scene-file writer.
#include <sceneapi/tavScene_api_file.h>

namespace {

// Value of the section member. open_section() starts a block only while it is no_section, so
// options, camera and image blocks cannot nest in each other or in an object.
enum Section { no_section = 0, options_section = 1, camera_section = 2, image_section = 3, object_section = 4 };

// Indexed by the shader kind, 0 to 3. write_shader_keyword() does the range check, so a new entry
// here needs its upper limit raised too.
const char* const shader_kinds[] = {"surface", "shadow", "volume", "reflection map"};

}  // namespace

void tavScene_api_file::save_style() { saved_styles.push(statement_style); }

// The stack gives the flag back as a number, hence the comparison with 0. Each pop needs an
// earlier save_style(), made by nest() or save_shader_state().
void tavScene_api_file::restore_style() { statement_style = saved_styles.pop() != 0; }

// Opens the inside of a block whose parameters may need another form than those around it. With
// statements true, parameter() writes plain "name value" lines; with false it writes a
// comma-terminated list. The matching end must undo both parts, the indentation and the saved
// style, as end_group() and end_object() do.
void tavScene_api_file::nest(bool statements) {
    save_style();
    ++indent_level;
    statement_style = statements;
}

void tavScene_api_file::write_block_name(const char* name) {
    write_string_level0(name);
    print_raw(" {\n");
}

// ---------------------------------------------------------------------------
// Slots without work in a file

void tavScene_api_file::reserved_1() {}
bool tavScene_api_file::connect(const char*, int, int) { return false; }
bool tavScene_api_file::disconnect() { return false; }
bool tavScene_api_file::reserved_4() { return false; }
int tavScene_api_file::reserved_51() { return 10; }
int tavScene_api_file::reserved_52() { return 10; }
int tavScene_api_file::reserved_53() { return 0; }
void tavScene_api_file::reserved_58() {}
bool tavScene_api_file::reserved_64() { return false; }

// ---------------------------------------------------------------------------
// Blocks

bool tavScene_api_file::begin_group(const char* name, bool instance) {
    print_raw("\n");
    // A group that is not an instance is a definition and gets "#define " in front; an instance
    // starts directly with "group".
    if (!instance) print_indented("#define ");
    print_indented("group ");
    write_block_name(name);
    nest(true);
    return true;
}

// Counterpart of nest(): it also closes geometry, animation and accel blocks. A block that only
// raised the indentation must go through end_load() instead, or a style would be popped that was
// never pushed.
void tavScene_api_file::end_group() {
    // Lowered before the brace is printed, so that the brace lines up with the line that opened
    // the block.
    --indent_level;
    print_indented("}\n");
    restore_style();
}

bool tavScene_api_file::begin_object(const char* name, bool instance) {
    print_indented(instance ? "object " : "#define object ");
    write_block_name(name);
    nest(true);
    // Makes open_section() refuse until end_object() resets it. The previous value is not saved;
    // end_object() goes back to no_section.
    section = object_section;
    return true;
}

void tavScene_api_file::end_object() {
    restore_style();
    --indent_level;
    section = no_section;
    print_indented("}\n");
}

bool tavScene_api_file::begin_geometry(const char* type) {
    print_indented("geometry ");
    write_block_name(type);
    // The contents of a geometry block are a parameter list, so names and values are written in
    // the comma-terminated form until end_geometry().
    nest(false);
    return true;
}

void tavScene_api_file::end_geometry() { end_group(); }

bool tavScene_api_file::begin_animation(const char* first, const char* second) {
    print_indented("animation ");
    write_string_level0(first);
    print_indented(" ");
    write_block_name(second);
    nest(false);
    return true;
}

bool tavScene_api_file::end_animation() {
    end_group();
    return false;
}

// Raises only the indentation. Parameters inside keep the style in force outside, which is why
// end_load() restores none.
bool tavScene_api_file::begin_load(const char* module) {
    print_indented("load ");
    write_block_name(module);
    ++indent_level;
    return true;
}

// Shared end of the blocks that change nothing but the indentation: load, light, matrix and
// material.
void tavScene_api_file::end_load() {
    --indent_level;
    print_indented("}\n");
}

// Common start of options, camera and image. When a section or an object is already open it
// returns false before writing or changing anything, so the caller must check the result before
// adding contents.
bool tavScene_api_file::open_section(int which, const char* opening, const char* name) {
    if (section != no_section) return false;
    buffer_mode = false;
    // Set without saving the old value, unlike nest(); end_section() sets the style to false
    // instead of restoring one.
    statement_style = true;
    section = which;
    if (name) {
        print_indented("%s ", opening);
        write_block_name(name);
    } else {
        print_indented("%s {\n", opening);
    }
    ++indent_level;
    return true;
}

void tavScene_api_file::end_section(int which) {
    // The brace and the indentation step depend on this section being the open one, so an end
    // after a refused begin_options() with nothing open adds no stray brace. Style and section are
    // reset in either case.
    if (section == which) {
        --indent_level;
        print_indented("}\n");
    }
    statement_style = false;
    section = no_section;
}

bool tavScene_api_file::begin_options() { return open_section(options_section, "\noptions", nullptr); }
void tavScene_api_file::end_options() { end_section(options_section); }
bool tavScene_api_file::begin_camera(const char* name) { return open_section(camera_section, "\ncamera", name); }
void tavScene_api_file::end_camera() { end_section(camera_section); }
bool tavScene_api_file::begin_image() { return open_section(image_section, "\nimage", nullptr); }
void tavScene_api_file::end_image() { end_section(image_section); }

bool tavScene_api_file::modify_camera(const char* name) {
    print_indented("#modify ");
    return begin_camera(name);
}

// Writes three strings on the opening line and switches to list form for the contents. No style is
// saved: end_output() sets statement style again, which fits an output block placed inside a
// section from open_section().
bool tavScene_api_file::begin_output(const char* first, const char* second, const char* third) {
    statement_style = false;
    print_indented("output ");
    write_string_level0(first);
    print_raw(" ");
    write_string_level0(second);
    print_raw(" ");
    write_block_name(third);
    ++indent_level;
    return true;
}

void tavScene_api_file::end_output() {
    --indent_level;
    statement_style = true;
    print_indented("}\n");
}

// The style is left alone, so the parameters of a light take the form of the surrounding block.
bool tavScene_api_file::begin_light(const char* name) {
    print_raw("\n");
    print_indented("light ");
    write_block_name(name);
    ++indent_level;
    return true;
}

void tavScene_api_file::end_light() { end_load(); }

bool tavScene_api_file::begin_accel(const char* name) {
    print_indented("\naccel ");
    write_block_name(name);
    nest(false);
    return true;
}

void tavScene_api_file::end_accel() { end_group(); }

bool tavScene_api_file::begin_matrix(const char* name) {
    print_indented("#define matrix ");
    write_block_name(name);
    ++indent_level;
    return true;
}

void tavScene_api_file::end_matrix() { end_load(); }

bool tavScene_api_file::begin_material(const char* name, bool instance) {
    if (!instance) print_indented("\n#define ");
    print_indented("material ");
    write_block_name(name);
    ++indent_level;
    return true;
}

// One complete line that opens no block, so no end_material() belongs to it.
bool tavScene_api_file::material_reference(const char* name) {
    print_indented("material ");
    write_string_level0(name);
    print_raw("\n");
    return true;
}

void tavScene_api_file::end_material() { end_load(); }

// ---------------------------------------------------------------------------
// Placement

#define TAV_SIXTEEN_G "%g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g"

void tavScene_api_file::write_matrix(MatrixLine line, const double m[16]) {
    double v[16];
    // Statements and single matrix values go out in single precision.
    const bool rounded = line != MatrixLine::array_element;
    // The cast only drops precision beyond a float. The text is shorter still, because %g keeps
    // six significant digits: 1234567 comes out as 1.23457e+06.
    for (int i = 0; i < 16; ++i) v[i] = rounded ? static_cast<float>(m[i]) : m[i];
// Spells out the sixteen arguments that the format TAV_SIXTEEN_G consumes; the two must stay the
// same length.
#define TAV_SIXTEEN v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]
    switch (line) {
        case MatrixLine::transform:
            print_indented("transform " TAV_SIXTEEN_G "\n", TAV_SIXTEEN);
            break;
        case MatrixLine::set_transform:
            print_indented("set transform " TAV_SIXTEEN_G "\n", TAV_SIXTEEN);
            break;
        case MatrixLine::value:
            // No line end here, since parameter() finishes the line after the value.
            print_raw(TAV_SIXTEEN_G, TAV_SIXTEEN);
            break;
        case MatrixLine::array_element:
            print_raw(TAV_SIXTEEN_G " ", TAV_SIXTEEN);
            break;
    }
#undef TAV_SIXTEEN
}

void tavScene_api_file::transform(const double m[16]) { write_matrix(MatrixLine::transform, m); }

void tavScene_api_file::set_transform(const double m[16]) { write_matrix(MatrixLine::set_transform, m); }

void tavScene_api_file::scale(const double& x, const double& y, const double& z) {
    print_indented("scale %g %g %g\n", x, y, z);
}

void tavScene_api_file::rotate(const double& x, const double& y, const double& z) {
    print_indented("rotate %g %g %g\n", x, y, z);
}

void tavScene_api_file::translate(const double& x, const double& y, const double& z) {
    print_indented("translate %g %g %g\n", x, y, z);
}

// ---------------------------------------------------------------------------
// Shaders

void tavScene_api_file::write_shader_keyword(int kind, const char* after) {
    // An unknown kind still gives a usable statement: kind 7 writes the remark line and then
    // "surface". The check must come before the table lookup below.
    if (kind < 0 || kind > 3) {
        print_indented("// assuming surface shader\n");
        kind = 0;
    }
    print_indented("%s%s", shader_kinds[kind], after);
}

// Without a buffer not even the keyword is written, since a keyword alone would leave an
// incomplete statement.
void tavScene_api_file::shader_inline(int kind, ShaderBuffer* buffer) {
    if (!buffer) return;
    write_shader_keyword(kind, " ");
    write_shader_buffer(buffer);
    print_indented("\n");
}

// The space before the number is part of the second format, so the keyword gets an empty suffix:
// kind 1 with id 5 gives "shadow 5".
void tavScene_api_file::shader_reference(int kind, int id) {
    write_shader_keyword(kind, "");
    print_raw(" %d\n", id);
}

// Pushes buffer mode, current buffer and style, one entry on each of three stacks. end_shader()
// pops one from each, so every begin needs exactly one end, and definitions can nest.
void tavScene_api_file::save_shader_state() {
    saved_buffer_modes.push(buffer_mode);
    saved_buffers->push(current_buffer);
    save_style();
    statement_style = false;
}

// A named shader is written as a "#define shader" block. One without a name is collected in a new
// ShaderBuffer, which the caller fetches with shader_buffer() after end_shader() and passes on,
// for example to shader_inline() or parameter_shader().
bool tavScene_api_file::begin_shader(const char* name, const char* type) {
    save_shader_state();
    if (name) {
        buffer_mode = false;
        print_indented("#define shader ");
        write_string_level0(name);
        print_raw(" ");
        write_block_name(type);
    } else {
        // The unique_ptr lets go only after the push has stored the pointer, so a push that throws
        // does not leak the buffer. current_buffer is just a second pointer to it.
        std::unique_ptr<ShaderBuffer> fresh(new ShaderBuffer);
        shader_buffers->push(fresh.get());
        current_buffer = fresh.release();
        buffer_mode = true;
        // Buffered text has an indentation of its own. Opened at level 3, the 3 is saved, the
        // contents run at level 1, the closing brace at 0, and end_shader() brings back the 3.
        indent_stack.push(indent_level);
        indent_level = 0;
        write_block_name(type);
    }
    ++indent_level;
    return true;
}

bool tavScene_api_file::begin_shader_id(const char* type, unsigned id) {
    save_shader_state();
    buffer_mode = false;
    print_indented("#define shader %d %s {\n", static_cast<int>(id), type);
    ++indent_level;
    return true;
}

void tavScene_api_file::end_shader() {
    --indent_level;
    // buffer_mode still describes the shader being ended; the enclosing value is popped last. The
    // brace in a buffer has no line end because the user of the buffer adds what follows, a comma
    // or a newline.
    if (buffer_mode) {
        print_indented("}");
        indent_level = indent_stack.pop();
    } else {
        print_indented("}\n");
    }
    restore_style();
    // current_buffer stays: the caller takes the buffer of the definition
    // just ended through shader_buffer().
    saved_buffers->pop();
    buffer_mode = saved_buffer_modes.pop() != 0;
}

ShaderBuffer* tavScene_api_file::shader_buffer() { return current_buffer; }

// Keeps the current buffer while other shaders are defined. It uses the same stack as
// begin_shader(), so the calls must nest properly with the shader definitions.
void tavScene_api_file::push_shader_buffer() { saved_buffers->push(current_buffer); }

// Unlike end_shader(), which discards the popped entry, this makes it the current buffer again.
void tavScene_api_file::pop_shader_buffer() { current_buffer = saved_buffers->pop(); }

// ---------------------------------------------------------------------------
// Plain statements

void tavScene_api_file::attribute(const char* name, const char* value) {
    print_indented("attribute ");
    write_string_level0(name);
    print_raw(" ");
    write_string_level0(value);
    print_raw("\n");
}

// The text goes in as an argument, not as the format, so a percent sign in it stays literal. No
// line end is added.
void tavScene_api_file::raw_text(const char* text) { print_indented("%s", text); }

// Must not be called between begin_array() and end_array(): both array_element() and end_array()
// look at binary_arrays, and elements gathered in one mode would not be written in the other.
void tavScene_api_file::set_options(unsigned flags_) {
    option_flags = flags_;
    binary_arrays = (flags_ & binary_bit) != 0;
}

// -1 asks for the default, 8; other numbers are written unchanged.
void tavScene_api_file::version(int v) { print_indented("version %d\n\n", v == -1 ? 8 : v); }

void tavScene_api_file::progress(const char* text, float value) {
    print_indented("progress ");
    write_string_level0(text);
    print_raw(" %.3f\n\n", static_cast<double>(value));
}

void tavScene_api_file::icon(const unsigned char* bytes, int length) {
    print_indented("icon ");
    write_bytes_hex(bytes, length);
    print_indented("\n");
}

void tavScene_api_file::binary_data(const char* key, const unsigned char* bytes, int length) {
    print_indented("%s ", key);
    write_bytes_hex(bytes, length);
    print_indented("\n");
}

void tavScene_api_file::id(unsigned n) { print_indented("id %u\n", n); }

void tavScene_api_file::flags(unsigned n) { print_indented("flags %u\n", n); }

bool tavScene_api_file::render() {
    print_indented("\nrender\n");
    return true;
}

void tavScene_api_file::print(const char* text) {
    print_indented("#print \"");
    print_indented("%s", text);
    print_raw("\"\n");
}

void tavScene_api_file::error(const char* text) {
    print_indented("#error \"");
    print_indented("%s", text);
    print_raw("\"\n");
}
