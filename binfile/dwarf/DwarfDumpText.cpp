// Texts of the DWARF dump log for entries: tag names, entry headers,
// attribute values by attribute, and location-expression operators (read
// through a cursor bounded by the expression's length).
#include "binfile/dwarf/DwarfDumpText.h"

#include <cstdarg>
#include <cstdio>

#include "binfile/dwarf/ByteLoad.h"
#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "binfile/dwarf/DwarfReader.h"

namespace {

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    // vsnprintf cuts the text to fit this buffer, so a result is at most 511 characters long;
    // anything past that is dropped rather than written beyond the array.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// One row of the tag-name table, searched by DwarfTagName.
struct TagName {
    uint32_t tag;
    const char *name;
};

// Searched linearly, so row order does not matter and the first row for a tag wins.
// DW_TAG_partial_unit is written with the compile unit's name. A tag missing here makes
// DwarfTagName return null, and ReadDie then logs an unknown-tag warning instead of a header.
const TagName kTagNames[] = {
    {DW_TAG_padding, "TAG_padding"},
    {DW_TAG_array_type, "TAG_array_type"},
    {DW_TAG_class_type, "TAG_class_type"},
    {DW_TAG_entry_point, "TAG_entry_point"},
    {DW_TAG_enumeration_type, "TAG_enumeration_type"},
    {DW_TAG_formal_parameter, "TAG_formal_parameter"},
    {DW_TAG_imported_declaration, "TAG_imported_declaration"},
    {DW_TAG_label, "TAG_label"},
    {DW_TAG_lexical_block, "TAG_lexical_block"},
    {DW_TAG_member, "TAG_member"},
    {DW_TAG_pointer_type, "TAG_pointer_type"},
    {DW_TAG_reference_type, "TAG_reference_type"},
    {DW_TAG_compile_unit, "TAG_compile_unit"},
    {DW_TAG_string_type, "TAG_string_type"},
    {DW_TAG_structure_type, "TAG_structure_type"},
    {DW_TAG_subroutine_type, "TAG_subroutine_type"},
    {DW_TAG_typedef, "TAG_typedef"},
    {DW_TAG_union_type, "TAG_union_type"},
    {DW_TAG_unspecified_parameters, "TAG_unspecified_parameters"},
    {DW_TAG_variant, "TAG_variant"},
    {DW_TAG_common_block, "TAG_common_block"},
    {DW_TAG_common_inclusion, "TAG_common_inclusion"},
    {DW_TAG_inheritance, "TAG_inheritance"},
    {DW_TAG_inlined_subroutine, "TAG_inlined_subroutine"},
    {DW_TAG_module, "TAG_module"},
    {DW_TAG_ptr_to_member_type, "TAG_ptr_to_member_type"},
    {DW_TAG_set_type, "TAG_set_type"},
    {DW_TAG_subrange_type, "TAG_subrange_type"},
    {DW_TAG_with_stmt, "TAG_with_stmt"},
    {DW_TAG_access_declaration, "TAG_access_declaration"},
    {DW_TAG_base_type, "TAG_base_type"},
    {DW_TAG_catch_block, "TAG_catch_block"},
    {DW_TAG_const_type, "TAG_const_type"},
    {DW_TAG_constant, "TAG_constant"},
    {DW_TAG_enumerator, "TAG_enumerator"},
    {DW_TAG_file_type, "TAG_file_type"},
    {DW_TAG_friend, "TAG_friend"},
    {DW_TAG_namelist, "TAG_namelist"},
    {DW_TAG_namelist_item, "TAG_namelist_item"},
    {DW_TAG_packed_type, "TAG_packed_type"},
    {DW_TAG_subprogram, "TAG_subprogram"},
    {DW_TAG_template_type_parameter, "TAG_template_type_parameter"},
    {DW_TAG_template_value_parameter, "TAG_template_value_parameter"},
    {DW_TAG_thrown_type, "TAG_thrown_type"},
    {DW_TAG_try_block, "TAG_try_block"},
    {DW_TAG_variant_part, "TAG_variant_part"},
    {DW_TAG_variable, "TAG_variable"},
    {DW_TAG_volatile_type, "TAG_volatile_type"},
    {DW_TAG_dwarf_procedure, "TAG_dwarf_procedure (DWARF3)"},
    {DW_TAG_restrict_type, "TAG_restrict_type (DWARF3)"},
    {DW_TAG_interface_type, "TAG_interface_type (DWARF3)"},
    {DW_TAG_namespace, "TAG_namespace (DWARF3)"},
    {DW_TAG_imported_module, "TAG_imported_module (DWARF3)"},
    {DW_TAG_unspecified_type, "TAG_unspecified_type (DWARF3)"},
    {DW_TAG_partial_unit, "TAG_compile_unit"},
    {DW_TAG_imported_unit, "TAG_imported_unit (DWARF3)"},
    {DW_TAG_mutable_type, "TAG_mutable_type (DWARF3)"},
    {DW_TAG_MIPS_loop, "TAG_MIPS_loop"},
    {DW_TAG_GNU_format_label, "TAG_GNU_format_label"},
    {DW_TAG_GNU_function_template, "TAG_GNU_function_template"},
    {DW_TAG_GNU_class_template, "TAG_GNU_class_template"},
};

// How an attribute's value is written.
enum AttrStyle : uint8_t {
    kHex,          // "AT_x 0x%08lX"
    kInt,          // "AT_x %d"
    kLong,         // "AT_x %ld"
    kString,       // "AT_x \"%s\""
    kAddress,      // "AT_x %s0x%08llX"
    kExpression,   // the prefix, then the operators
    kCount,        // "AT_count %ld (0x%08lX)"
    kStartScope,   // "AT_start_scope 0x%08lX%08lX"
    kDeclFile,     // "AT_decl_file %ld (\"%s\")"
    kNamedValue,   // "AT_x %s (%ld)" with the value's name
    kOrdering,     // "AT_ordering %s (%d)"
    kNoValue,      // "AT_x ???"
    kDwarf3Hex,    // "AT_x (DWARF3) 0x%08X"
    kDwarf3HexL,   // "AT_x (DWARF3) 0x%08lX"
    kDwarf3Call,   // "AT_x (DWARF3) 0x%X (%d)"
    // Written as "AT_x (DWARF3) %s0x%08llX" with an empty prefix, like kAddress.
    kDwarf3Address,
    // Written as "AT_x (DWARF3) %d".
    kDwarf3Int,
    // Only the name and "(DWARF3)" are written; the value is not shown.
    kDwarf3Flag,
    // The reader's string buffer, quoted after "(DWARF3)".
    kDwarf3String,
};

// One attribute's dump spelling and value style. The text is written exactly as it stands.
// kAddress rows carry a trailing space because their format puts no space between the name and the
// value.
struct AttrRow {
    uint32_t code;
    const char *text;   // the name as written (with its prefix), or the expression prefix
    AttrStyle style;
};

// Searched linearly by FindAttrRow, so the first row with a code wins. Rows given by a raw code
// rather than a constant carry their name only in the text.
const AttrRow kAttrRows[] = {
    {DW_AT_sibling, "AT_sibling", kHex},
    {DW_AT_location, "AT_location", kExpression},
    {DW_AT_name, "AT_name", kString},
    {DW_AT_ordering, "AT_ordering", kOrdering},
    {DW_AT_byte_size, "AT_byte_size", kInt},
    {DW_AT_bit_offset, "AT_bit_offset", kInt},
    {DW_AT_bit_size, "AT_bit_size", kInt},
    {DW_AT_stmt_list, "AT_stmt_list", kHex},
    {DW_AT_low_pc, "AT_low_pc ", kAddress},
    {DW_AT_high_pc, "AT_high_pc ", kAddress},
    {DW_AT_language, "AT_language", kNamedValue},
    {DW_AT_discr, "AT_discr", kNoValue},
    {DW_AT_discr_value, "AT_discr_value", kNoValue},
    {DW_AT_visibility, "AT_visibility", kNamedValue},
    {DW_AT_import, "AT_import", kNoValue},
    {DW_AT_string_length, "AT_string_length", kInt},
    {DW_AT_common_reference, "AT_common_reference", kHex},
    {DW_AT_comp_dir, "AT_comp_dir", kString},
    {DW_AT_const_value, "AT_const_value", kInt},
    {DW_AT_containing_type, "AT_containing_type", kHex},
    {DW_AT_default_value, "AT_default_value", kHex},
    {DW_AT_inline, "AT_inline", kNamedValue},
    {DW_AT_is_optional, "AT_is_optional", kHex},
    {DW_AT_lower_bound, "AT_lower_bound", kLong},
    {DW_AT_producer, "AT_producer", kString},
    {DW_AT_prototyped, "AT_prototyped", kLong},
    {DW_AT_return_addr, "AT_return_addr ", kExpression},
    {DW_AT_start_scope, "AT_start_scope", kStartScope},
    {DW_AT_stride_size, "AT_stride_size", kHex},
    {DW_AT_upper_bound, "AT_upper_bound", kLong},
    {DW_AT_abstract_origin, "AT_abstract_origin", kHex},
    {DW_AT_accessibility, "AT_accessibility", kNamedValue},
    {DW_AT_address_class, "AT_address_class", kLong},
    {DW_AT_artificial, "AT_artificial", kLong},
    {DW_AT_base_types, "AT_base_types", kHex},
    {DW_AT_calling_convention, "AT_calling_convention", kNamedValue},
    {DW_AT_count, "AT_count", kCount},
    {DW_AT_data_member_location, "AT_data_member_location ", kExpression},
    {DW_AT_decl_column, "AT_decl_column", kLong},
    {DW_AT_decl_file, "AT_decl_file", kDeclFile},
    {DW_AT_decl_line, "AT_decl_line", kLong},
    {DW_AT_declaration, "AT_declaration", kHex},
    {DW_AT_discr_list, "AT_discr_list", kNamedValue},
    {DW_AT_encoding, "AT_encoding", kNamedValue},
    {DW_AT_external, "AT_external", kHex},
    {DW_AT_frame_base, "AT_frame_base ", kExpression},
    {DW_AT_friend, "AT_friend", kHex},
    {DW_AT_identifier_case, "AT_identifier_case", kNamedValue},
    {DW_AT_macro_info, "AT_macro_info", kHex},
    {DW_AT_namelist_item, "AT_namelist_items", kHex},
    {DW_AT_priority, "AT_priority", kHex},
    {DW_AT_segment, "AT_segment", kHex},
    {DW_AT_specification, "AT_specification", kHex},
    {DW_AT_static_link, "AT_static_link", kHex},
    {DW_AT_type, "AT_type", kHex},
    {DW_AT_use_location, "AT_use_location", kExpression},
    {DW_AT_variable_parameter, "AT_variable_parameter", kLong},
    {DW_AT_virtuality, "AT_virtuality", kNamedValue},
    {DW_AT_vtable_elem_location, "AT_vtable_elem_location", kExpression},
    {DW_AT_allocated, "AT_allocated", kDwarf3Hex},
    {DW_AT_associated, "AT_associated", kDwarf3Hex},
    {DW_AT_data_location, "AT_data_location", kDwarf3Hex},
    {DW_AT_stride, "AT_stride", kDwarf3Hex},
    {DW_AT_entry_pc, "AT_entry_pc", kDwarf3Address},
    {DW_AT_use_UTF8, "AT_use_UTF8", kDwarf3Int},
    {DW_AT_extension, "AT_extension", kDwarf3HexL},
    {DW_AT_ranges, "AT_ranges", kDwarf3HexL},
    {DW_AT_trampoline, "AT_trampoline", kDwarf3Flag},
    {DW_AT_call_column, "AT_call_column", kDwarf3Call},
    {DW_AT_call_file, "AT_call_file", kDwarf3Call},
    {DW_AT_call_line, "AT_call_line", kDwarf3Call},
    {DW_AT_description, "AT_description", kDwarf3String},
    {0x2001, "AT_MIPS_fde", kHex},
    {0x2002, "AT_MIPS_loop_begin", kHex},
    {0x2003, "AT_MIPS_tail_loop_begin", kHex},
    {0x2004, "AT_MIPS_epilog_begin", kHex},
    {0x2005, "AT_MIPS_loop_unroll_factor", kHex},
    {0x2006, "AT_MIPS_software_pipeline_depth", kLong},
    {DW_AT_MIPS_linkage_name, "AT_MIPS_linkage_name", kString},
    {0x2008, "AT_MIPS_stride", kHex},
    {0x2009, "AT_MIPS_abstract_name", kHex},
    {0x200a, "AT_MIPS_clone_origin", kHex},
    {0x200b, "AT_MIPS_has_inlines", kLong},
    {0x2101, "AT_GNU_sf_names", kHex},
    {0x2102, "AT_GNU_src_info", kHex},
    {0x2103, "AT_GNU_mac_info", kHex},
    {0x2104, "AT_GNU_src_coords", kHex},
    {0x2105, "AT_GNU_body_begin", kHex},
    {0x2106, "AT_GNU_body_end", kHex},
};

// Returns null for an attribute with no row. DwarfAttributeText then writes the "Unknown AT" line
// with the attribute and form numbers.
const AttrRow *FindAttrRow(uint32_t code)
{
    for (const AttrRow &row : kAttrRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Value names of the attributes written with kNamedValue; values outside
// a list are written with its fallback.
struct ValueNames {
    uint32_t code;
    // Lets a list start at a value other than 0. For example, DW_AT_language has first 1, so value
    // 4 gives index 3, "C++".
    uint32_t first;               // the value of names[0]
    const char *const *names;
    // Filled in by the NAMES macro from the array's length.
    uint32_t count;
    // Used when the attribute matches but the value falls outside the list.
    const char *fallback;
};

// Positions must follow the attribute's values, starting at the row's first value. Inserting or
// removing a name shifts every later value's name.
const char *const kLanguages[] = {"C89", "C", "Ada83", "C++", "Cobol74", "Cobol85", "Fortran77",
                                  "Fortran90", "Pascal83", "Modula2", "Java", "C99", "Ada95", "Fortran95"};
const char *const kVisibility[] = {"local", "exported", "qualified"};
const char *const kInline[] = {"not inlined", "inlined", "declared not inlined", "declared inlined"};
const char *const kAccessibility[] = {"public", "protected", "private"};
const char *const kConventions[] = {"normal", "program", "nocall"};
const char *const kDiscrList[] = {"label", "range"};
const char *const kIdentifierCase[] = {"case sensitive", "up_case", "down_case", "case insensitive"};
const char *const kVirtuality[] = {"none", "virtual", "pure_virtual"};
// Starts at value 1 (see kValueNames). Values outside it are written as "ATE_unknown" rather than
// "?".
const char *const kEncodings[] = {"ATE_address", "ATE_boolean", "ATE_complex_float", "ATE_float",
                                  "ATE_signed", "ATE_signed_char", "ATE_unsigned", "ATE_unsigned_char",
                                  "ATE_imaginary_float (DWARF3)"};

// The count comes from sizeof over the list, so each list must be a real array; a pointer would
// give a wrong count.
#define NAMES(code, first, list, fallback) {code, first, list, sizeof list / sizeof list[0], fallback}
const ValueNames kValueNames[] = {
    NAMES(DW_AT_language, 1, kLanguages, "?"),
    NAMES(DW_AT_visibility, 1, kVisibility, "?"),
    NAMES(DW_AT_inline, 0, kInline, "?"),
    NAMES(DW_AT_accessibility, 1, kAccessibility, "?"),
    NAMES(DW_AT_calling_convention, 1, kConventions, "?"),
    NAMES(DW_AT_discr_list, 0, kDiscrList, "?"),
    NAMES(DW_AT_identifier_case, 0, kIdentifierCase, "?"),
    NAMES(DW_AT_virtuality, 0, kVirtuality, "?"),
    NAMES(DW_AT_encoding, 1, kEncodings, "ATE_unknown"),
};
#undef NAMES

// The value is tested against first before subtracting, so the unsigned subtraction cannot wrap.
// For example, with visibility (first 1, three names), value 0 and value 4 both get "?", and value
// 2 gets "exported". An attribute with no row also gets "?".
const char *ValueName(uint32_t code, uint64_t value)
{
    for (const ValueNames &v : kValueNames)
        if (v.code == code)
            return value >= v.first && value - v.first < v.count ? v.names[value - v.first] : v.fallback;
    return "?";
}

// Names of the operators written without their operands.
const char *PlainOperatorName(uint8_t op)
{
    // Covers the operators that are dumped by name alone. Null means the operator is printed with
    // its operands by DwarfExpressionText's second switch. A name added here must also have its
    // operand bytes skipped there, or those bytes are read as operators.
    switch (op) {
    case DW_OP_deref: return "OP_deref";
    case DW_OP_dup: return "OP_dup";
    case DW_OP_drop: return "OP_drop";
    case DW_OP_over: return "OP_over";
    case DW_OP_pick: return "OP_pick";
    case DW_OP_swap: return "OP_swap";
    case DW_OP_rot: return "OP_rot";
    case DW_OP_xderef: return "OP_xderef";
    case DW_OP_abs: return "OP_abs";
    case DW_OP_and: return "OP_and";
    case DW_OP_div: return "OP_div";
    case DW_OP_minus: return "OP_minus";
    case DW_OP_mod: return "OP_mod";
    case DW_OP_mul: return "OP_mul";
    case DW_OP_neg: return "OP_neg";
    case DW_OP_not: return "OP_not";
    case DW_OP_or: return "OP_or";
    case DW_OP_plus: return "OP_plus";
    case DW_OP_plus_uconst: return "OP_plus_uconst";
    case DW_OP_shl: return "OP_shl";
    case DW_OP_shr: return "OP_shr";
    case DW_OP_shra: return "OP_shra";
    case DW_OP_xor: return "OP_xor";
    case DW_OP_eq: return "OP_eq";
    case DW_OP_ge: return "OP_ge";
    case DW_OP_gt: return "OP_gt";
    case DW_OP_le: return "OP_le";
    case DW_OP_lt: return "OP_lt";
    case DW_OP_ne: return "OP_ne";
    case DW_OP_piece: return "OP_piece";
    case DW_OP_deref_size: return "OP_deref_size";
    case DW_OP_xderef_size: return "OP_xderef_size";
    case DW_OP_nop: return "OP_nop";
    case DW_OP_push_object_address: return "OP_push_object_address (DWARF3)";
    case DW_OP_call2: return "OP_call2 (DWARF3)";
    case DW_OP_call4: return "OP_call4 (DWARF3)";
    case DW_OP_call_ref: return "OP_call_ref (DWARF3)";
    default: return nullptr;
    }
}

} // namespace

// Linear search of kTagNames; null for any tag it does not list.
const char *DwarfTagName(uint32_t tag)
{
    for (const TagName &t : kTagNames)
        if (t.tag == tag)
            return t.name;
    return nullptr;
}

std::string DwarfPrintDieHeader(const DwarfReader &reader, uint64_t code, const char *tagName)
{
    // The offset written is one less than the info stream's current position. It is held at 0 when
    // the position is 0, so it cannot wrap. The level is the number of open entries.
    uint64_t offset = reader.info->Tell();
    return Format("%s (Lev. %2d, Abbr: %4d offs: %08lX)\n", tagName, (int)reader.OpenCount(), (int)code,
                  (unsigned long)(offset ? offset - 1 : 0));
}

bool DwarfAttributeRepeats(uint32_t name)
{
    // LogAttribute consults this to skip its once-per-entry filter. These six attributes are
    // written each time they occur in an entry.
    switch (name) {
    case DW_AT_associated:
    case DW_AT_data_location:
    case DW_AT_stride:
    case DW_AT_entry_pc:
    case DW_AT_use_UTF8:
    case DW_AT_description:
        return true;
    default:
        return false;
    }
}

std::string DwarfExpressionText(const uint8_t *code, uint32_t length, bool littleEndian, unsigned addressSize)
{
    std::string out;
    // The cursor is bounded by length and reads multi-byte operands in the given byte order.
    ByteCursor in(code, length, littleEndian);
    // Stops when length bytes are consumed or as soon as the cursor's ok flag is cleared. No text
    // is added after that.
    while (in.ok && !in.AtEnd()) {
        const uint8_t op = (uint8_t)in.Unsigned(1);
        out += " ";
        // The three ranges take their number from the opcode itself. For example, DW_OP_lit0 + 5
        // gives "OP_lit5".
        if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
            out += Format("OP_lit%d", op - DW_OP_lit0);
        } else if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
            out += Format("OP_reg%d", op - DW_OP_reg0);
        } else if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
            // The register comes from the opcode and the offset is a signed LEB128 operand, shown
            // as an int.
            out += Format("OP_breg r%d+%d", op - DW_OP_breg0, (int)in.SLEB());
        } else if (const char *name = PlainOperatorName(op)) {
            // The operands are read over, not shown.
            switch (op) {
            case DW_OP_pick:
            case DW_OP_deref_size:
            case DW_OP_xderef_size:
                in.Unsigned(1);
                break;
            case DW_OP_plus_uconst:
            case DW_OP_piece:
                in.ULEB();
                break;
            case DW_OP_call2:
                in.Unsigned(2);
                break;
            case DW_OP_call4:
                in.Unsigned(4);
                break;
            case DW_OP_call_ref:
                // The operand is 8 bytes only for an 8-byte address size, and 4 bytes for any
                // other size.
                in.Unsigned(addressSize == 8 ? 8 : 4);
                break;
            default:
                break;
            }
            out += name;
        } else {
            switch (op) {
            case DW_OP_addr:
                // Same size rule as DW_OP_call_ref. The empty %s keeps the format shared with the
                // address style.
                out += Format("OP_addr %s0x%08llX", "", (unsigned long long)in.Unsigned(addressSize == 8 ? 8 : 4));
                break;
            case DW_OP_const1u: out += Format("OP_const1u 0x%08lX", (unsigned long)in.Unsigned(1)); break;
            case DW_OP_const1s: out += Format("OP_const1s 0x%08lX", (unsigned long)in.Signed(1)); break;
            case DW_OP_const2u: out += Format("OP_const2u 0x%08lX", (unsigned long)in.Unsigned(2)); break;
            case DW_OP_const2s: out += Format("OP_const2s 0x%08lX", (unsigned long)in.Signed(2)); break;
            case DW_OP_const4u: out += Format("OP_const4u 0x%08lX", (unsigned long)in.Unsigned(4)); break;
            case DW_OP_const4s: out += Format("OP_const4s 0x%08lX", (unsigned long)in.Signed(4)); break;
            // Both forms read 8 raw bytes and print them as two 32-bit halves. For example,
            // 0x0000000100000002 becomes "0x0000000100000002". The signed form is not
            // sign-printed.
            case DW_OP_const8u:
            case DW_OP_const8s: {
                uint64_t v = in.Unsigned(8);
                out += Format(op == DW_OP_const8u ? "OP_const8u 0x%08lX%08lX" : "OP_const8s 0x%08lX%08lX",
                              (unsigned long)(v >> 32), (unsigned long)(v & 0xFFFFFFFF));
                break;
            }
            case DW_OP_constu: out += Format("OP_constu %s0x%08llX", "", (unsigned long long)in.ULEB()); break;
            case DW_OP_consts: out += Format("OP_consts %s0x%08llX", "", (unsigned long long)in.SLEB()); break;
            case DW_OP_regx: out += Format("OP_regx r%d", (int)in.ULEB()); break;
            case DW_OP_fbreg: out += Format("OP_fbreg fp+%d", (int)in.SLEB()); break;
            case DW_OP_bregx: {
                // The register is read in its own statement before the offset because argument
                // evaluation order in C++ is unspecified. Reading both inside the Format call
                // could swap them.
                int reg = (int)in.ULEB();
                out += Format("OP_bregx r%d+%d", reg, (int)in.SLEB());
                break;
            }
            // Branch and skip offsets are 2-byte signed operands, shown as decimal.
            case DW_OP_bra: out += Format("OP_bra %d", (int)in.Signed(2)); break;
            case DW_OP_skip: out += Format("OP_skip %d", (int)in.Signed(2)); break;
            // No operand is read for an unknown operator, so any bytes it has are then taken as
            // the next operators.
            default: out += Format("OP_unknown 0x%x", op); break;
            }
        }
    }
    return out;
}

std::string DwarfAttributeText(const DwarfReader &r)
{
    // Reads the reader's state for the attribute just read: attrName, attrForm, value, the string
    // buffer and the block buffer.
    const AttrRow *row = FindAttrRow(r.attrName);
    if (!row)
        return Format("Unknown AT: %d (0x%x), FORM %d (0x%x)\n", (int)r.attrName, r.attrName, (int)r.attrForm,
                      r.attrForm);
    const uint64_t v = r.value;
    const char *name = row->text;
    switch (row->style) {
    case kHex: return Format("%s 0x%08lX\n", name, (unsigned long)v);
    case kInt: return Format("%s %d\n", name, (int)v);
    case kLong: return Format("%s %ld\n", name, (long)v);
    // Uses the string buffer, which only the string forms fill.
    case kString: return std::string(name) + " \"" + r.stringBuffer.data() + "\"\n";
    case kAddress: return Format("%s%s0x%08llX\n", name, "", (unsigned long long)v);
    // A block is dumped as operators. With no block, an address form shows the address and a data4
    // form shows the raw offset. Any other form leaves just the name.
    case kExpression: {
        std::string text = name;
        // blockLength is reset to 0 by ReadFormValue for every attribute, so it is non-zero only
        // when this attribute had a block form.
        if (r.blockLength)
            text += DwarfExpressionText(r.blockBuffer.data(), r.blockLength, r.littleEndian, r.addressSize);
        else if (r.attrForm == DW_FORM_addr)
            text += Format(" DW_FORM_addr 0x%08lX", (unsigned long)v);
        else if (r.attrForm == DW_FORM_data4)
            text += Format(" FORM_data4 0x%x", (unsigned)v);
        return text + "\n";
    }
    case kCount: return Format("%s %ld (0x%08lX)\n", name, (long)v, (unsigned long)v);
    case kStartScope:
        // The 64-bit value is split into two 32-bit halves, so all 16 hex digits are shown.
        return Format("%s 0x%08lX%08lX\n", name, (unsigned long)(v >> 32), (unsigned long)(v & 0xFFFFFFFF));
    case kDeclFile: {
        std::string file = "<none>";
        if (v < r.fileNames.size() && !r.fileNames[v].empty()) {
            const std::string &path = r.fileNames[v];
            size_t slash = path.find_last_of("/\\");
            file = slash == std::string::npos ? path : path.substr(slash + 1);
        }
        return Format("%s %ld (\"", name, (long)v) + file + "\")\n";
    }
    // ValueName looks up by attribute code, so one row style serves every named-value attribute.
    case kNamedValue: return Format("%s %s (%ld)\n", name, ValueName(r.attrName, v), (long)v);
    case kOrdering:
        // 0 and 1 are the only named orderings; any other value is written as ORD_unknown with its
        // number.
        return Format("%s %s (%d)\n", name, v == 0 ? "ORD_row_major" : v == 1 ? "ORD_col_major" : "ORD_unknown",
                      (int)v);
    case kNoValue: return Format("%s ???\n", name);
    case kDwarf3Hex: return Format("%s (DWARF3) 0x%08X\n", name, (unsigned)v);
    case kDwarf3HexL: return Format("%s (DWARF3) 0x%08lX\n", name, (unsigned long)v);
    case kDwarf3Call: return Format("%s (DWARF3) 0x%X (%d)\n", name, (unsigned)v, (int)v);
    case kDwarf3Address: return Format("%s (DWARF3) %s0x%08llX\n", name, "", (unsigned long long)v);
    case kDwarf3Int: return Format("%s (DWARF3) %d\n", name, (int)v);
    case kDwarf3Flag: return Format("%s (DWARF3)\n", name);
    case kDwarf3String: return std::string(name) + " (DWARF3) \"" + r.stringBuffer.data() + "\"\n";
    }
    // Reached only for a style value outside the enumeration, since the switch covers every
    // enumerator.
    return std::string();
}
