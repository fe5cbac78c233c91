/*
 * Manages stored sets of settings on the SD card and USB sticks: which can be chosen, their names,
 * and copying, deleting, packing and receiving them. A constant table turns an enum value into
 * script word and paths, and board scripts do the file work on them. The menu selections for
 * source, destination and deletion are the input of the copy, delete and download calls; the mask
 * functions also move a selection that is no longer offered. Copying onto the set in use is the
 * special case: saves are awaited first and the value stores are reloaded afterwards.
 */
#include "syscfg_if.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "dataserver_if.h"
#include "usb_if.h"

namespace {

// linux_name is the word handed to the scripts. path ends in a slash, because file names are
// appended to it directly.
struct T_syscfg {
    E_Hmi_Enum_value_id id;
    const c8_t* menu_name;
    const c8_t* linux_name;
    const c8_t* path;
};

// Order matters: availability_mask walks the rows by index and stops before the upload row. The
// empty strings of the last row make row_of skip it, so that value is treated as unknown
// everywhere.
constexpr T_syscfg c_syscfg_table[] = {
    {e_enum_val_sys_config_current, "syscfg", "syscfg", "/media/mmcp3/syscfg/"},
    {e_enum_val_sys_config_backup, "syscfg_bak", "syscfg_bak", "/media/mmcp3/syscfg_bak/"},
    {e_enum_val_sys_config_1, "SD1", "syscfg_1", "/media/mmcp3/syscfg_1/"},
    {e_enum_val_sys_config_2, "SD2", "syscfg_2", "/media/mmcp3/syscfg_2/"},
    {e_enum_val_sys_config_3, "SD3", "syscfg_3", "/media/mmcp3/syscfg_3/"},
    {e_enum_val_sys_config_usb_1, "USB1", "syscfg_usb_1", "/media/usb/syscfg_usb_1/"},
    {e_enum_val_sys_config_usb_2, "USB2", "syscfg_usb_2", "/media/usb/syscfg_usb_2/"},
    {e_enum_val_sys_config_usb_3, "USB3", "syscfg_usb_3", "/media/usb/syscfg_usb_3/"},
    {e_enum_val_sys_config_upload, "Upload", "syscfg_upload", "/media/mmcp3/syscfg_upload/"},
    {e_enum_val_sys_config_remote, "", "", ""},
};
// Index of the upload row in the table above; it must follow when rows are added or moved.
constexpr int c_upload_row = 8;
constexpr const c8_t* c_sbin = "/usr/local/sbin/";

// Null for an unknown value and for a row without a linux_name; callers must test it.
const T_syscfg* row_of(E_Hmi_Enum_value_id id) {
    for (const T_syscfg& r : c_syscfg_table) {
        if (r.id == id && r.linux_name[0] != '\0') {
            return &r;
        }
    }
    return nullptr;
}

// Relies on the three USB enum values being consecutive.
bool is_usb(const T_syscfg& r) {
    return r.id >= e_enum_val_sys_config_usb_1 && r.id <= e_enum_val_sys_config_usb_3;
}

bool usb_missing(const T_syscfg& r) {
    return is_usb(r) && usb_is_mounted() != TRUE;
}

// A board script with table constants as its words; the status, -32768 logged as not run.
s16_t run_script(const c8_t* script, std::string args, const c8_t* function, bool background = false) {
    // args is appended as it is, so callers supply the leading space and quote each word. In the
    // background the status only tells that the shell took the command, not how the script ended.
    std::string line = system_quote_path(std::string(c_sbin) + script) + args + (background ? " &" : "");
    const s16_t status = system_run_command(line.c_str());
    if (status == e_err_not_run) {
        // errno is saved first, since building the log call could change it.
        const int e = errno;
        log_error_("Something happened during executing %s status=%d errno=%d (%s)\n (%s)\n", script, status, e,
                   std::strerror(e), function);
    }
    return status;
}

// Only status 0 counts as present; a script that could not be run makes the set unavailable.
bool available(const T_syscfg& r) {
    const c8_t* script = is_usb(r) ? "syscfg_available_on_usb.sh" : "syscfg_available_on_sd.sh";
    return run_script(script, " " + system_quote(r.linux_name), "syscfg_available") == 0;
}

// Bit i of a set choice is the i-th value of its type.
b32_t bit_of(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value) {
    // A value the type does not contain gives 0, so or-ing it into a mask changes nothing.
    b32_t bit = 0;
    return enum_type_value_id_to_bitmask(type, value, &bit) == e_err_ok ? bit : 0;
}

const T_syscfg* selection(T_Hmi_item_id item) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return Hmi_Enum_get_value_id(item, &v) == e_err_ok ? row_of(v) : nullptr;
}

// Keeps the selection of item when mask holds it, else sets fallback (0: none).
void correct(T_Hmi_item_id item, b32_t mask, b32_t fallback) {
    b32_t sel = 0;
    Hmi_Enum_get_value_bitfield(item, &sel);
    if ((sel & mask) == 0 && sel != fallback) {
        T_Hmi_item popup{};
        Hmi_Enum_set_value_bitfield(0, item, fallback, &popup);
    }
}

// Runs one script per candidate row, but none for USB rows while no stick is mounted. first_row
// leaves out leading rows: 2 starts at SD1, so neither the set in use nor the backup is offered.
b32_t availability_mask(E_Hmi_Enum_type_id type, int first_row) {
    b32_t mask = 0;
    const bool usb = usb_is_mounted() == TRUE;
    for (int i = first_row; i < c_upload_row; i++) {
        const T_syscfg& r = c_syscfg_table[i];
        if ((usb || !is_usb(r)) && available(r)) {
            mask |= bit_of(type, r.id);
        }
    }
    return mask;
}

void copy_text(c8_t* dst, size_t size, const c8_t* src) {
    std::snprintf(dst, size, "%s", src);
}

// Copies src onto the set in use: waited for, so the value stores load the new files once
// it is done and no old setting stays mixed in.
void copy_onto_current(const T_syscfg& src) {
    dataserver_wait_saves();
    run_script("syscfg_copy.sh", " " + system_quote("syscfg") + " " + system_quote("syscfg_bak"), "syscfg_copy");
    const s16_t rc =
        run_script("syscfg_copy.sh", " " + system_quote(src.linux_name) + " " + system_quote("syscfg"), "syscfg_copy");
    // After a failed copy the stores are not reloaded and the running values stay as they are.
    if (rc != 0) {
        log_error_("copy of %s onto the set in use failed, status=%d (%s)\n", src.linux_name, rc, "syscfg_copy");
        return;
    }
    // Each kind of value has its own store, so all seven are loaded; leaving one out would keep
    // its old settings beside the new ones.
    dataserver_load_num(FALSE);
    dataserver_load_enum(FALSE);
    dataserver_load_code(FALSE);
    dataserver_load_date(FALSE);
    dataserver_load_time(FALSE);
    dataserver_load_phone_no(FALSE);
    dataserver_load_text(FALSE);
}

} // namespace

// The buffer must hold a string_50_t; it is left untouched on failure.
err_code_t syscfg_id_to_menu_name(E_Hmi_Enum_value_id id, c8_t* buffer) {
    const T_syscfg* r = row_of(id);
    return r == nullptr ? e_err_failure : (copy_text(buffer, sizeof(string_50_t), r->menu_name), e_err_ok);
}

err_code_t syscfg_id_to_linux_name(E_Hmi_Enum_value_id id, c8_t* buffer) {
    const T_syscfg* r = row_of(id);
    return r == nullptr ? e_err_failure : (copy_text(buffer, sizeof(string_50_t), r->linux_name), e_err_ok);
}

err_code_t syscfg_id_to_linux_path(E_Hmi_Enum_value_id id, c8_t* buffer) {
    const T_syscfg* r = row_of(id);
    return r == nullptr ? e_err_failure : (copy_text(buffer, sizeof(string_50_t), r->path), e_err_ok);
}

// Mounts nothing itself: it fails only for a USB set while no stick is mounted, and an unknown
// value passes.
err_code_t syscfg_mount_usb(E_Hmi_Enum_value_id id) {
    const T_syscfg* r = row_of(id);
    return r != nullptr && usb_missing(*r) ? e_err_failure : e_err_ok;
}

// The set in use is added without asking a script, so the mask has a valid fallback when the
// selected set has vanished.
err_code_t syscfg_get_src_enable_mask(b32_t* p_mask) {
    const E_Hmi_Enum_type_id type = e_enum_type_sys_config;
    *p_mask = bit_of(type, e_enum_val_sys_config_current) | availability_mask(type, 1);
    correct(e_enum_sys_config_src, *p_mask, bit_of(type, e_enum_val_sys_config_current));
    return e_err_ok;
}

// A mounted stick adds bits 4 to 6 to bits 0 to 3. Unlike the source and delete masks, no set is
// checked for existence.
err_code_t syscfg_get_dest_enable_mask(b32_t* p_mask) {
    *p_mask = usb_is_mounted() == TRUE ? 127 : 15;
    correct(e_enum_sys_config_dest, *p_mask, 2);
    return e_err_ok;
}

err_code_t syscfg_get_delete_enable_mask(b32_t* p_mask) {
    *p_mask = availability_mask(e_enum_type_sys_config_delete, 2);
    // The fallback is the lowest set bit: mask 12 (binary 1100) gives 4, and an empty mask gives
    // 0.
    correct(e_enum_sys_config_delete, *p_mask, *p_mask & (~*p_mask + 1));
    return e_err_ok;
}

// Falls back to the menu name when no name is stored. With the stick missing it fails but still
// fills the buffer; an unknown value or a script that did not run leaves the buffer untouched.
err_code_t syscfg_get_name(E_Hmi_Enum_value_id id, c8_t* buffer, boolean_t with_menu_name) {
    const T_syscfg* r = row_of(id);
    if (r == nullptr) {
        return e_err_failure;
    }
    if (usb_missing(*r)) {
        copy_text(buffer, sizeof(string_100_t), r->menu_name);
        return e_err_failure;
    }
    const std::string file = std::string(r->path) + "syscfg.name";
    const s16_t status = run_script("file_exists.sh", " " + system_quote_path(file), "syscfg_get_name");
    if (status == e_err_not_run) {
        return e_err_failure;
    }
    c8_t name[100] = "";
    if (status == 0) {
        if (FILE* f = std::fopen(board_path(file).c_str(), "r")) {
            if (std::fgets(name, sizeof name, f) == nullptr) {
                name[0] = '\0';
            }
            std::fclose(f);
            // Cuts at the first CR or LF, so a name file with either line ending works.
            name[std::strcspn(name, "\r\n")] = '\0';
        }
    }
    // In the combined form below, 4 bytes are kept for the space, both parentheses and the
    // terminator, plus the menu name: 7 for SD1.
    if (name[0] == '\0') {
        copy_text(buffer, sizeof(string_100_t), r->menu_name);
    } else if (with_menu_name == TRUE) {
        // The name is cut so that the short name in parentheses always fits.
        std::snprintf(buffer, sizeof(string_100_t), "%.*s (%s)",
                      static_cast<int>(sizeof(string_100_t) - 4 - std::strlen(r->menu_name)), name, r->menu_name);
    } else {
        copy_text(buffer, sizeof(string_100_t), name);
    }
    return e_err_ok;
}

err_code_t syscfg_set_name(E_Hmi_Enum_value_id id, const c8_t* text) {
    const T_syscfg* r = row_of(id);
    if (r == nullptr || usb_missing(*r)) {
        return e_err_failure;
    }
    const std::string file = board_path(std::string(r->path) + "syscfg.name");
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) {
        log_error_("Error fopen %s (%s)\n", r->path, "syscfg_set_name");
        return e_err_failure;
    }
    const size_t n = std::strlen(text);
    const bool written = std::fwrite(text, 1, n, f) == n;
    // Buffered data may reach the file only on closing, so fclose is checked too; it comes first
    // in the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !written) {
        log_error_("Error fwrite %s (%s)\n", r->path, "syscfg_set_name");
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t syscfg_get_current_source_name(c8_t* buffer) {
    const T_syscfg* r = selection(e_enum_sys_config_src);
    // Cleared first, so the caller gets an empty string when nothing is selected or the name
    // lookup fails without writing.
    buffer[0] = '\0';
    if (r != nullptr) {
        syscfg_get_name(r->id, buffer, FALSE);
    }
    return e_err_ok;
}

err_code_t syscfg_set_current_source_name(const c8_t* text) {
    const T_syscfg* r = selection(e_enum_sys_config_src);
    if (r != nullptr) {
        syscfg_set_name(r->id, text);
    }
    return e_err_ok;
}

// A selection that cannot be read counts as not current.
boolean_t syscfg_dest_is_current() {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return Hmi_Enum_get_value_id(e_enum_sys_config_dest, &v) == e_err_ok && v == e_enum_val_sys_config_current
               ? TRUE
               : FALSE;
}

err_code_t syscfg_copy(boolean_t after_upload) {
    const T_syscfg* src = after_upload == TRUE ? &c_syscfg_table[c_upload_row] : selection(e_enum_sys_config_src);
    const T_syscfg* dst = selection(e_enum_sys_config_dest);
    if (src == nullptr || dst == nullptr || usb_missing(*src) || usb_missing(*dst)) {
        return e_err_failure;
    }
    // Comparing pointers is enough, as both point into the same table.
    if (src == dst) {
        return e_err_ok;
    }
    string_100_t name = "";
    // Read before the copy, which may replace the name file of the selected source when that set
    // is also the destination.
    if (after_upload == TRUE) {
        syscfg_get_current_source_name(name);
    }
    if (dst->id == e_enum_val_sys_config_current) {
        copy_onto_current(*src);
    } else {
        // Waited for as well: the name written below would otherwise be lost under the copy.
        run_script("syscfg_copy.sh", " " + system_quote(src->linux_name) + " " + system_quote(dst->linux_name),
                   "syscfg_copy", after_upload != TRUE);
    }
    if (after_upload == TRUE && name[0] != '\0') {
        syscfg_set_name(dst->id, name);
    }
    // For a plain copy to a set other than the one in use, this means started, not finished.
    return e_err_ok;
}

err_code_t syscfg_delete() {
    const T_syscfg* r = selection(e_enum_sys_config_delete);
    // A selection left on a set that is gone (the choice cannot be empty) deletes nothing.
    if (r == nullptr || r->id == e_enum_val_sys_config_current || usb_missing(*r) || !available(*r)) {
        return e_err_failure;
    }
    run_script("syscfg_delete.sh", " " + system_quote(r->linux_name), "syscfg_delete");
    return e_err_ok;
}

// The uploaded set goes to whatever destination is selected at this moment.
err_code_t syscfg_upload_done() {
    syscfg_copy(TRUE);
    return e_err_ok;
}

err_code_t syscfg_get_download_filename(c8_t* buffer) {
    const T_syscfg* r = selection(e_enum_sys_config_src);
    buffer[0] = '\0';
    if (r == nullptr || usb_missing(*r)) {
        return e_err_failure;
    }
    // The archive of the set in use is packed afresh, after pending saves, so that it holds the
    // latest settings. For other sets only the path is built, for example
    // /media/mmcp3/syscfg_1/syscfg_1.bk5.
    if (r->id == e_enum_val_sys_config_current) {
        dataserver_wait_saves();
        run_script("syscfg_tar.sh", "", "syscfg_set_download_filename");
    }
    std::snprintf(buffer, sizeof(string_100_t), "%s%s.bk5", r->path, r->linux_name);
    return e_err_ok;
}

err_code_t syscfg_get_upload_dest_filename(c8_t* buffer) {
    run_script("syscfg_create_upload_dir.sh", "", "syscfg_get_upload_dest_filename");
    // Must match path and linux_name of the upload row, from which syscfg_copy takes its source.
    copy_text(buffer, sizeof(string_100_t), "/media/mmcp3/syscfg_upload/syscfg_upload.bk5");
    return e_err_ok;
}
