// Configuration sets: the set in use, its backup, three sets on the SD card, three on a USB
// stick and the uploaded one, each a directory of value-store files. The checking, copying,
// packing and deleting is done by the board's scripts, which get only the set names of the
// table below, never text from a user. The item model asks this module for the names and
// selectable values of the set choices, so it sits with the item model.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_Ids_if.h"

// Names of the set whose enumeration value is id (string_50_t buffers): shown name, directory
// and script name, directory path with its trailing "/". 255 and the buffer untouched when no
// row matches. Any thread.
err_code_t syscfg_id_to_menu_name(E_Hmi_Enum_value_id id, c8_t* buffer);
err_code_t syscfg_id_to_linux_name(E_Hmi_Enum_value_id id, c8_t* buffer);
err_code_t syscfg_id_to_linux_path(E_Hmi_Enum_value_id id, c8_t* buffer);

// 0 for a set of the SD card; for a USB set 0 when the stick is mounted, else 255.
err_code_t syscfg_mount_usb(E_Hmi_Enum_value_id id);

// Selectable values of the source (5407), destination (5406) and delete (5408) choices; each
// corrects the item's selection when it is no longer selectable. Always 0. The source and
// delete masks run one availability script per set. Request thread.
err_code_t syscfg_get_src_enable_mask(b32_t* p_mask);
err_code_t syscfg_get_dest_enable_mask(b32_t* p_mask);
err_code_t syscfg_get_delete_enable_mask(b32_t* p_mask);

// Shown name of a set (string_100_t): the user's name from its "syscfg.name", followed by
// " (SD1)" when with_menu_name, or the short name without a name file. 255 for a USB set
// without a stick (the buffer gets the short name) or when the check could not run.
err_code_t syscfg_get_name(E_Hmi_Enum_value_id id, c8_t* buffer, boolean_t with_menu_name);
// Writes the name file of a set; 0, or 255 (no stick, not written).
err_code_t syscfg_set_name(E_Hmi_Enum_value_id id, const c8_t* text);
// Getter and setter of text item 10562: the name of the set selected as source. Always 0.
err_code_t syscfg_get_current_source_name(c8_t* buffer);
err_code_t syscfg_set_current_source_name(const c8_t* text);

// TRUE when the destination selection is the set in use.
boolean_t syscfg_dest_is_current();
// Copies the source selection (the uploaded set when after_upload) onto the destination
// selection. Onto the set in use the copy is waited for, the old set kept as backup and the
// value stores loaded from the new files; onto any other set it runs in the background.
// 0, or 255 for a USB set without a stick.
err_code_t syscfg_copy(boolean_t after_upload);
// Deletes the delete selection; 255 (nothing run) for none, a set that is not there or a USB
// set without a stick.
err_code_t syscfg_delete();
// After a good upload: the uploaded set onto the destination selection. 0.
err_code_t syscfg_upload_done();

// The archive of the source selection (string_100_t): packed first when it is the set in use.
// 0, or 255 for a USB set without a stick.
err_code_t syscfg_get_download_filename(c8_t* buffer);
// The path an uploaded set is received at (string_100_t); prepares its directory. 0.
err_code_t syscfg_get_upload_dest_filename(c8_t* buffer);
