/*
 * Finds usable pictures on the USB stick and copies the chosen one over one of three user
 * background files. bg_image_prepare fills the shared bg_image_list; the getters read it, and
 * bg_image_copy_selected_file turns the selected option into an index into it, so a copy needs an
 * earlier listing. Both steps put the file through the same test of size and pixel dimensions. The
 * slot's name and the refresh event follow only after the file has been replaced.
 */
#include "bg_image_if.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "usb_if.h"

T_bg_image_list bg_image_list{};

namespace {

// Counts names looked at, not pictures accepted: an unusable file uses up one of the 13. With 3
// bad files among them at most 10 are listed, even if more good ones follow.
constexpr s16_t c_names_examined = 13;

struct T_bg_slot {
    E_Hmi_Enum_value_id replaced; // value of 5117
    const c8_t* file;
    T_Hmi_item_id name_text;
    E_Hmi_Enum_value_id shown_as; // value of 5088
};
// The order matters: slot_to_replace falls back to index 2, so the entry for image 1 has to stay
// last.
constexpr T_bg_slot c_slots[] = {
    {e_enum_val_user_image_2, "bg8.jpg", e_text_my_image_2, e_enum_val_bg_8},
    {e_enum_val_user_image_3, "bg9.jpg", e_text_my_image_3, e_enum_val_bg_9},
    {e_enum_val_user_image_1, "bg7.jpg", e_text_my_image_1, e_enum_val_bg_7}, // any other value
};

const T_bg_slot& slot_to_replace() {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    Hmi_Enum_get_value_id(e_enum_user_image_to_be_replaced, &v);
    for (const T_bg_slot& s : c_slots) {
        if (s.replaced == v)
            return s;
    }
    return c_slots[2];
}

// The panel's own size, or another one up to 1600 x 1200 that the page scales.
bool usable(const std::string& name) {
    // The expected size goes in, and check_image overwrites it with the real one when it returns
    // 5. A 1024 x 600 picture gives 5 and passes the limits below; 1920 x 1080 gives 5 and is
    // refused.
    s16_t w = 800, h = 480;
    const std::string path = board_path(std::string(BG_IMAGE_USB_DIR) + "/" + name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > BG_IMAGE_MAX_BYTES)
        return false;
    const int rc = check_image(path.c_str(), &w, &h);
    return rc == 0 || (rc == 5 && w <= 1600 && h <= 1200);
}

// Copies from to to beside it and renames it into place; false leaves to as it was.
bool install(const std::string& from, const std::string& to) {
    // The temporary file sits in the target's own folder because rename replaces a file in one
    // step only within one file system.
    const std::string part = to + ".part";
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = in < 0 ? -1 : open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    char buffer[16384];
    while (ok) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A short write, as on a full disk, counts as a failure and ends the loop.
        ok = write(out, buffer, static_cast<size_t>(n)) == n;
    }
    // The data is forced to disk before the rename, so a power cut cannot leave the final name on
    // a file whose contents were never written.
    ok = ok && fsync(out) == 0;
    const int e = errno;
    if (out >= 0 && close(out) != 0)
        ok = false;
    if (in >= 0)
        close(in);
    ok = ok && std::rename(part.c_str(), to.c_str()) == 0;
    if (!ok) {
        log_error_("cp -f %s %s failed errno=%d (%s) (%s)\n", from.c_str(), to.c_str(), e, std::strerror(e),
                   "bg_image_copy_selected_file");
        unlink(part.c_str());
    }
    return ok;
}

} // namespace

err_code_t bg_image_init() {
    return e_err_ok;
}

err_code_t bg_image_prepare() {
    // Emptied first, so after any failed listing no index is valid and a copy is refused.
    bg_image_list = {};
    if (!usb_is_mounted())
        return BG_IMAGE_NO_STICK;
    DIR* d = opendir(board_path(BG_IMAGE_USB_DIR).c_str());
    if (d == nullptr)
        return BG_IMAGE_ERROR;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // As the shell's "*.jpg" lists them: no hidden names; blanks would split a name.
        if (name[0] != '.' && name.size() > 4 && name.size() < 100 &&
            name.compare(name.size() - 4, 4, ".jpg") == 0 && name.find_first_of(" \t\n") == std::string::npos)
            names.push_back(name);
    }
    closedir(d);
    // readdir returns names in no fixed order; sorting before the cut makes the same stick give
    // the same list each time.
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(c_names_examined))
        names.resize(c_names_examined);
    for (const std::string& name : names) {
        if (bg_image_list.no_of_images < BG_IMAGE_MAX && usable(name)) {
            std::snprintf(bg_image_list.filename[bg_image_list.no_of_images], 100, "%s", name.c_str());
            bg_image_list.no_of_images++;
        }
    }
    return bg_image_list.no_of_images > 0 ? e_err_ok : BG_IMAGE_ERROR;
}

err_code_t bg_image_get_no_of_files(s16_t* p_no) {
    *p_no = bg_image_list.no_of_images;
    return e_err_ok;
}

err_code_t bg_image_get_filename(s16_t index, c8_t* p_name) {
    p_name[0] = '\0';
    // Only an index outside the array is an error; one between the image count and the maximum
    // gives an empty name and 0.
    if (index < 0 || index >= BG_IMAGE_MAX)
        return e_err_range;
    if (index < bg_image_list.no_of_images)
        std::snprintf(p_name, 100, "%s", bg_image_list.filename[index]);
    return e_err_ok;
}

err_code_t bg_image_copy_selected_file(boolean_t* p_refresh_background) {
    *p_refresh_background = FALSE;
    if (!usb_is_mounted())
        return BG_IMAGE_NO_STICK;
    E_Hmi_Enum_value_id chosen = e_enum_val_null;
    Hmi_Enum_get_value_id(e_enum_select_image_on_usb, &chosen);
    // Relies on the USB image options having consecutive values: the first option gives 0, the
    // third gives 2. Any unrelated value has to be caught by the range check that follows.
    const int index = static_cast<int>(chosen) - static_cast<int>(e_enum_val_usb_image_1);
    if (index < 0 || index >= bg_image_list.no_of_images)
        return BG_IMAGE_ERROR;
    const std::string name = bg_image_list.filename[index];
    // The stick may have changed since the listing.
    if (!usable(name))
        return BG_IMAGE_ERROR;
    const T_bg_slot& slot = slot_to_replace();
    // With the error code passed in, a failure here does not throw; a folder that is still absent
    // makes install fail instead.
    std::error_code ec;
    std::filesystem::create_directories(board_path(BG_IMAGE_DIR), ec);
    if (!install(board_path(std::string(BG_IMAGE_USB_DIR) + "/" + name),
                 board_path(std::string(BG_IMAGE_DIR) + "/" + slot.file)))
        return BG_IMAGE_ERROR;
    T_Hmi_item popup{};
    Hmi_Text_set_value(0, slot.name_text, name.c_str(), &popup);
    E_Hmi_Enum_value_id shown = e_enum_val_null;
    // The slot's file name never changes, so pages showing it need the event to load the new
    // contents.
    if (Hmi_Enum_get_value_id(e_enum_background, &shown) == e_err_ok && shown == slot.shown_as) {
        *p_refresh_background = TRUE;
        Hmi_Session_set_event(e_hmi_event_refresh_background);
    }
    return e_err_ok;
}
