// The value store: every parameter and live value in RAM, and the parameters of each kind
// in a record file under "/media/mmcp3/syscfg/" with a ".bak" twin.
//
// Saves never leave a torn file: each file is written to a staging file, synced and
// renamed into place, and ends with a checksum that the loader checks. A changed parameter
// marks its kind for saving; one saver thread per kind writes the files until no change is
// pending, at most every 50 ms, so a burst of changes costs a few writes and never blocks
// the setter. Whoever acknowledges a change to a user waits for it with dataserver_commit.
//
// Accessors take slots (see the table of each kind) and answer 3 for a slot outside it.
// They may be called from any thread; the RAM of each kind has a lock of its own.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Slots per kind; a slot is the identifier minus the block's first identifier.
constexpr int DATASERVER_NUM_SLOTS = 790;       // 3000..3789
constexpr int DATASERVER_NUM_VAR_SLOTS = 137;   // 4000..4136
constexpr int DATASERVER_ENUM_SLOTS = 1329;     // 5000..5997, then 21998..22328
constexpr int DATASERVER_ENUM_VAR_SLOTS = 122;  // 6000..6121
constexpr int DATASERVER_CODE_SLOTS = 42;       // 8000..8041
constexpr int DATASERVER_TIME_SLOTS = 159;      // 8500..8658
constexpr int DATASERVER_TIME_VAR_SLOTS = 8;    // 9000..9007
constexpr int DATASERVER_DATE_SLOTS = 25;       // 9500..9524
constexpr int DATASERVER_DATE_VAR_SLOTS = 11;   // 10000..10010
constexpr int DATASERVER_PHONE_SLOTS = 6;       // 11500..11505
constexpr int DATASERVER_TEXT_SLOTS = 91;       // 10500..10590
constexpr int DATASERVER_TEXT_VAR_SLOTS = 16;   // 11000..11015

typedef struct T_dataserver_num {
    s16_t id;
    s16_t value;
} T_dataserver_num;

typedef struct T_dataserver_enum {
    s16_t id;
    b32_t value;
} T_dataserver_enum;

typedef struct T_dataserver_code {
    s16_t id;
    string_50_t code;
} T_dataserver_code;

typedef struct T_dataserver_time {
    s16_t id;
    clock_time_t time;
} T_dataserver_time;

typedef struct T_dataserver_date {
    s16_t id;
    date_t date;
} T_dataserver_date;

typedef struct T_dataserver_phone_no {
    s16_t id;
    string_50_t phone_no;
} T_dataserver_phone_no;

typedef struct T_dataserver_text {
    s16_t id;
    string_100_t text;
} T_dataserver_text;

// The seven stored kinds, in the order of their files.
typedef enum E_dataserver_kind {
    e_dataserver_num = 0,
    e_dataserver_enum,
    e_dataserver_code,
    e_dataserver_date,
    e_dataserver_time,
    e_dataserver_phone_no,
    e_dataserver_text,
    e_dataserver_no_of_kinds
} E_dataserver_kind;

// Numeric parameters: raw fixed-point values. set checks the item's limits
// (Hmi_Num_check_min_max) and returns its result; 0 stores and requests a save.
err_code_t dataserver_get_num(s16_t slot, s16_t* p_value);
err_code_t dataserver_set_num(s16_t slot, s16_t value);
err_code_t dataserver_set_num_temp(s16_t slot, s16_t value);  // no save
// Numeric variables (RAM only; a few are computed from parameters).
err_code_t dataserver_get_num_var(s16_t slot, s16_t* p_value);
err_code_t dataserver_set_num_var(s16_t slot, s16_t value);

// Enumeration parameters by storage slot (Hmi_Enum_get_storage_index gives it); set checks
// the bit set (Hmi_Enum_check_bitfield_value) and returns its result.
err_code_t dataserver_get_enum(s16_t slot, b32_t* p_value);
err_code_t dataserver_set_enum(s16_t slot, b32_t value);
err_code_t dataserver_set_enum_temp(s16_t slot, b32_t value);
err_code_t dataserver_get_enum_var(s16_t slot, b32_t* p_value);
err_code_t dataserver_set_enum_var(s16_t slot, b32_t value);
// The storage slot of an enumeration parameter identifier, or -1.
s16_t dataserver_enum_slot(T_Hmi_item_id id);

// Strings: dst must hold the field (string_50_t or string_100_t); a longer src is cut at
// the field's width less one, never inside a UTF-8 character.
err_code_t dataserver_get_code(s16_t slot, c8_t* dst);
err_code_t dataserver_set_code_temp(s16_t slot, const c8_t* src);
err_code_t dataserver_set_code(s16_t slot, const c8_t* src);
err_code_t dataserver_get_phone_no(s16_t slot, c8_t* dst);
err_code_t dataserver_set_phone_no_temp(s16_t slot, const c8_t* src);
err_code_t dataserver_set_phone_no(s16_t slot, const c8_t* src);
err_code_t dataserver_get_text(s16_t slot, c8_t* dst);
err_code_t dataserver_set_text_temp(s16_t slot, const c8_t* src);
err_code_t dataserver_set_text(s16_t slot, const c8_t* src);
err_code_t dataserver_get_text_var(s16_t slot, c8_t* dst);
err_code_t dataserver_set_text_var(s16_t slot, const c8_t* src);

// Times and dates by identifier: parameter or variable by the item's class, 3 for any other.
// set_time of a parameter always requests a save; set_date only when the date changed.
err_code_t dataserver_get_time(T_Hmi_item_id id, clock_time_t* p_time);
err_code_t dataserver_set_time_temp(T_Hmi_item_id id, const clock_time_t* p_time);
err_code_t dataserver_set_time(T_Hmi_item_id id, const clock_time_t* p_time);
err_code_t dataserver_get_date(T_Hmi_item_id id, date_t* p_date);
err_code_t dataserver_set_date_temp(T_Hmi_item_id id, const date_t* p_date);
err_code_t dataserver_set_date(T_Hmi_item_id id, const date_t* p_date);

// Generic access for controller modules: numeric items (parameters and variables) and
// single-choice enumerations; 3 for every other kind or class. set stores no event.
err_code_t dataserver_get_value(T_Hmi_item_id id, s16_t* p_value);
err_code_t dataserver_set_value(T_Hmi_item_id id, s16_t value);

// Background saves of one kind (return 0).
err_code_t dataserver_save_num();
err_code_t dataserver_save_enum();
err_code_t dataserver_save_code();
err_code_t dataserver_save_date();
err_code_t dataserver_save_time();
err_code_t dataserver_save_phone_no();
err_code_t dataserver_save_text();
err_code_t dataserver_save(E_dataserver_kind kind);

// Synchronous writes of both files of a kind (factory reset). 0, or 255 when a file could
// not be written (logged).
err_code_t dataserver_default_reset_save_num();
err_code_t dataserver_default_reset_save_enum();
err_code_t dataserver_default_reset_save_code();
err_code_t dataserver_default_reset_save_date();
err_code_t dataserver_default_reset_save_time();
err_code_t dataserver_default_reset_save_phone_no();
err_code_t dataserver_default_reset_save_text();

// Writes one kind's file to the path given, through a staging file next to it ("<path>.tmp"),
// so that any file system will do. 0, or 255.
err_code_t dataserver_save_num_file(const c8_t* path);
err_code_t dataserver_save_enum_file(const c8_t* path);
err_code_t dataserver_save_code_file(const c8_t* path);
err_code_t dataserver_save_date_file(const c8_t* path);
err_code_t dataserver_save_time_file(const c8_t* path);
err_code_t dataserver_save_phone_no_file(const c8_t* path);
err_code_t dataserver_save_text_file(const c8_t* path);

// Loads one kind's file; with restore TRUE the ".bak" twin is first copied over the .dat when
// the twin itself reads as a good file.
// 0, or 255 for a missing, short, over-long or malformed file (the records applied before
// the fault stay in RAM). Values that fail their check are skipped.
err_code_t dataserver_load_num(boolean_t restore);
err_code_t dataserver_load_enum(boolean_t restore);
err_code_t dataserver_load_code(boolean_t restore);
err_code_t dataserver_load_date(boolean_t restore);
err_code_t dataserver_load_time(boolean_t restore);
err_code_t dataserver_load_phone_no(boolean_t restore);
err_code_t dataserver_load_text(boolean_t restore);

// A kind's start: place the defaults, load; on failure the defaults again and a load from
// the twin; then save both files from RAM. Returns the last load's result. A .dat with fewer
// records than a save writes and than its twin counts as failed (a save writes every record,
// so the rest was lost): the twin is taken.
err_code_t dataserver_start_kind(E_dataserver_kind kind, void (*place_defaults)(void));

// Waits until no save of any kind is pending or running (tests).
void dataserver_wait_saves();

// Waits until every change stored so far is on the card (both files written and synced), at
// most 10 s: 0, or 255 when a write that holds one of them failed (RAM then went back to
// what the card holds, so the values read are the values kept) or did not end in time.
// A caller holding the global lock lets it go while it waits. Any thread but a saver.
err_code_t dataserver_commit();
// Process end: pending saves are written at once; waits for them at most timeout_ms.
// 0, or 255 when some were still unwritten.
err_code_t dataserver_drain(u32_t timeout_ms);
// How many saves of both files of a kind were written, and how many failed (each one
// logged), since start.
u32_t dataserver_saves_written();
u32_t dataserver_failed_saves();
// The kinds (bit 1 << E_dataserver_kind) whose start found settings on the card that could
// not be loaded from either file, so factory values stand in their place; cleared by
// the call.
u32_t dataserver_take_lost_kinds();

// The durable write of the store's files, for other record files too: size bytes to dest
// through the staging file, synced and renamed, so dest is either the old file or the whole
// new one, also across a power cut. Both paths are already mapped (board_path). 0, or 255
// (logged, staging file removed). Any thread; callers serialise writes sharing a staging file.
err_code_t dataserver_write_durable(const c8_t* staging, const c8_t* dest, const u8_t* data, size_t size);
