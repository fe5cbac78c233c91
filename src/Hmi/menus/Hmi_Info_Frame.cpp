// Info frame: the device name and the main measured values of the device model.
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Info_Frame_if.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "Hmi_Local_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_menu_helpers.h"
#include "o2_if.h"

namespace {

// Reads up to four measured values chosen by the controller type, gives each the colour the home
// screen would show, and formats them with the device name into HTML rows. Reading and formatting
// are separate steps: the descriptor function collects all readings first, and the formatter then
// works on its arguments alone. A value that cannot be read becomes an empty place, so one failed
// read does not fail the frame.
constexpr T_Hmi_item_id c_fallback = e_info_frame_test;
constexpr s32_t c_places = 4;
constexpr const c8_t* c_green = "#00FF00";

// The info frame colours its values by the home screen's rule.
err_code_t home_colour(T_Hmi_item_id box, s32_t* p_colour) {
    // A local of the enum type is needed because the home screen function writes an E_Hmi_colour,
    // while the readings hold a plain s32_t.
    E_Hmi_colour colour = e_colour_green;
    const err_code_t rc = Hmi_Home_Menu_get_measurement_box_text_colour(box, &colour);
    *p_colour = colour;
    return rc;
}

// The measured values by controller type; the last row holds for every other type.
struct T_type_places {
    // Up to three types share a row. Unused slots hold c_none, which the search skips, so a type
    // with that same value takes the last row by default and not by matching a filler.
    E_Hmi_Enum_value_id type[3];
    T_Hmi_item_id place[c_places];
};
constexpr E_Hmi_Enum_value_id c_none = e_enum_val_min;
// The catch-all row must stay last, because it is picked by its position.
constexpr T_type_places c_type_places[] = {
    {{e_enum_val_vr2, c_none, c_none}, {e_num_ph, e_num_cl, e_no_item, e_no_item}},
    {{e_enum_val_vr2t, e_enum_val_bk_pro, e_enum_val_bk_pro_klov}, {e_num_ph, e_num_cl, e_num_t1, e_no_item}},
    {{e_enum_val_vr3, c_none, c_none}, {e_num_ph, e_num_cl, e_num_mv, e_no_item}},
    {{e_enum_val_bk_o2, c_none, c_none}, {e_num_ph, e_num_o2_current, e_num_t1, e_no_item}},
    {{e_enum_val_bk_cl, e_enum_val_bk_br, c_none}, {e_num_ph, e_num_mv, e_num_t1, e_no_item}},
    {{c_none, c_none, c_none}, {e_num_ph, e_num_cl, e_num_mv, e_num_t1}},
};

// The defaults are what an empty place prints: no name and no value, in green.
struct T_place_text {
    string_25_t name = "";
    string_25_t value = "";
    const c8_t* colour = c_green;
};

T_place_text place_text(const T_Hmi_Info_Frame_reading& r) {
    T_place_text t;
    const T_Hmi_Num_descriptor& d = r.value;
    if (d.this_.id == e_no_item)
        return t;
    // Two-letter names ("pH", "mV", "мВ") show whole; longer ones are cut to two characters,
    // never inside a character.
    size_t length = strnlen(d.name, sizeof d.name);
    size_t keep = Basetypes_utf8_prefix(d.name, length, 3) < length ? Basetypes_utf8_prefix(d.name, length, 2) : length;
    std::memcpy(t.name, d.name, keep);
    t.name[keep] = '\0';
    Hmi_format_fixed(t.value, sizeof t.value, d.value, d.decimals);
    // A colour that is none of these three, green's own number 5 included, keeps the green
    // default.
    if (r.colour == c_Info_Frame_colour_yellow)
        t.colour = "#FFFF00";
    else if (r.colour == c_Info_Frame_colour_red)
        t.colour = "#FF0000";
    else if (r.colour == c_Info_Frame_colour_grey)
        t.colour = "#C0C0C0";
    return t;
}

// The reading of one place: the value's descriptor (the dosing plan's value for oxygen) and its
// home-screen colour.
T_Hmi_Info_Frame_reading read_place(s16_t session, T_Hmi_item_id id) {
    T_Hmi_Info_Frame_reading r{};
    r.colour = 5;
    if (id == e_no_item || Hmi_Num_get_descriptor(id, &r.value) != e_err_ok) {
        // Marks the place empty after a failed read too, whatever the call left in the descriptor;
        // place_text tests this id before it uses any other field.
        r.value.this_.id = e_no_item;
        return r;
    }
    // Only the number is replaced; name and decimals still come from the descriptor.
    if (id == e_num_o2_current)
        r.value.value = o2_getCurrentValue();
    const T_Hmi_item_id box = Hmi_Info_Frame_colour_box(id, Config_check_condition(session, e_c_mv_ctrl));
    // On failure the colour goes back to 5 (e_colour_green), since home_colour writes its result
    // even when it reports an error.
    if (home_colour(box, &r.colour) != e_err_ok)
        r.colour = 5;
    return r;
}

} // namespace

// The result points to four entries of a constant table: it stays valid, and the caller has
// nothing to release.
const T_Hmi_item_id* Hmi_Info_Frame_places(E_Hmi_Enum_value_id type) {
    for (const T_type_places& row : c_type_places)
        for (E_Hmi_Enum_value_id t : row.type)
            if (t != c_none && t == type)
                return row.place;
    return c_type_places[std::size(c_type_places) - 1].place;
}

// Redox follows the home screen's own rule: the controlled-redox box when redox control is
// configured, the measuring box otherwise.
T_Hmi_item_id Hmi_Info_Frame_colour_box(T_Hmi_item_id value, boolean_t mv_control) {
    switch (value) {
    case e_num_ph:
        return e_box_measure_ph;
    case e_num_cl:
        return e_box_measure_cl;
    case e_num_mv:
        return mv_control ? e_box_measure_mv_control_cl : e_box_measure_mv;
    case e_num_t1:
        return e_box_measure_t;
    default:
        // Meant for oxygen, but any other id lands here as well; read_place has already sorted out
        // empty places.
        return e_box_measure_o2;
    }
}

err_code_t info_frame_get_index(T_Hmi_item_id id, s16_t* p_index) {
    return Hmi_row_in(id, e_info_frame_test, e_info_frame_invalid, e_info_frame_min, p_index);
}

err_code_t Hmi_Info_Frame_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return Hmi_row_validity(info_frame_get_index, c_Info_Frame, Config_check_condition_set, session_id,
                            item_id, p_is_valid);
}

err_code_t Hmi_Info_Frame_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    s16_t index = Hmi_row_or_fallback(info_frame_get_index, &item_id, c_fallback);
    Hmi_Local_copy_text(p_name, sizeof(string_50_t), c_Info_Frame_name[index]);
    return e_err_ok;
}

err_code_t Hmi_Info_Frame_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                         T_Hmi_Info_Frame_descriptor* p) {
    s16_t index = Hmi_row_or_fallback(info_frame_get_index, &item_id, c_fallback);
    Hmi_Items_get_item(item_id, &p->this_);
    Hmi_Info_Frame_get_name(item_id, p->name);
    p->update_cycle_in_ms = c_Info_Frame[index].update_cycle_in_ms;

    E_Hmi_Enum_value_id module = e_enum_val_min;
    E_Hmi_Enum_value_id type = e_enum_val_bk_cl;
    // Set again because the failed call may have changed it. With this type the frame shows pH,
    // redox and the temperature e_num_t1.
    if (Hmi_get_controller_type(&module, &type) != e_err_ok)
        type = e_enum_val_bk_cl;
    const T_Hmi_item_id* places = Hmi_Info_Frame_places(type);
    T_Hmi_Info_Frame_reading readings[c_places];
    for (s32_t k = 0; k < c_places; ++k)
        readings[k] = read_place(session_id, places[k]);
    string_100_t device = "";
    // Without a readable name the first row is still produced, only with no text in it.
    if (Hmi_Text_get_value(e_text_pc_name, device) != e_err_ok)
        device[0] = '\0';
    Hmi_Info_Frame_format(device, readings, p);
    return e_err_ok;
}

void Hmi_Info_Frame_format(const c8_t* device, const T_Hmi_Info_Frame_reading reading[4],
                           T_Hmi_Info_Frame_descriptor* p) {
    T_place_text t[c_places];
    for (s32_t k = 0; k < c_places; ++k)
        t[k] = place_text(reading[k]);
    // The device name is the user's text: escaped, so it shows as text in every session's page.
    c8_t escaped[400];
    // Escaping comes before the text is put into the markup, as afterwards the frame's own tags
    // would be escaped too.
    Hmi_html_escape(escaped, sizeof escaped, device);
    std::snprintf(
        p->row[0], sizeof p->row[0],
        "<div style=\"height:20px;margin:10px 0px 10px 0px;width:180px;float:left;color:white;\">%s</div>\n",
        escaped);
    // Row 1 takes places 0 and 1, row 2 takes places 2 and 3. For e_enum_val_vr2t that gives pH
    // and chlorine in row 1, then the temperature and an empty place in row 2.
    for (s32_t r = 1; r <= 2; ++r) {
        const T_place_text& a = t[2 * (r - 1)];
        const T_place_text& b = t[2 * (r - 1) + 1];
        std::snprintf(p->row[r], sizeof p->row[r],
                      "<div style=\"height:20px;margin:10px 0px 10px 0px;width:180px;float:left;\"> <div "
                      "style=\"width:80px;float:left;color:%s;\">%s %s</div> <div "
                      "style=\"width:80px;float:left;color:%s;\">%s %s</div></div>\n",
                      a.colour, a.name, a.value, b.colour, b.name, b.value);
    }
    // Set explicitly so that the caller's buffer does not show old content in the unused row.
    p->row[3][0] = '\0';
}

const T_Hmi_kind_ops c_Hmi_Info_Frame_kind_ops =
    Hmi_menu_kind_ops<Hmi_Info_Frame_check_validity, Hmi_Info_Frame_get_name>();
