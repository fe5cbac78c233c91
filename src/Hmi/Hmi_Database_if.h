// Measurement datalog: every 15 s one sample of five channels (pH, chlorine, redox,
// temperature 1, active oxygen) into round-robin databases (librrd).
//
// Per channel a pair of databases: "db_v<id>" (value, dose, reserved; AVERAGE) and
// "db_p<id>" (reference, min, max, alert; MAX). The RAM pair under "/tmp/db" holds the
// last day of one-minute rows and takes every sample; the card pair under "/media/mmcp3/db"
// (30 days of one-minute rows, a year of 15-minute rows) and its ".bak" twin are brought up
// to date from RAM every 15 minutes, one channel every 3 minutes. After a board restart the
// last day is copied back from the card.
//
// A card file that librrd cannot open or that has another layout is renamed aside
// ("<name>.bad") and rebuilt from its twin, or new; card trouble (a full or missing card) is
// logged and the RAM pair goes on logging. A failing channel never stops the others or the
// switch outputs: preparation always ends with the ready flag set.
//
// The marker "/var/run/normal_op": Hmi_init removes it before any controller thread starts;
// from then on it is only ever created, by this thread once the databases are prepared and
// by the software watchdog 120 s after its start, whichever comes first.
//
// Times are seconds in the database time base (rtc_rrd_time), 64-bit.
// Lock order: the global lock before the database mutex, never the other way round.
#pragma once

#include <ctime>

#include "Basetypes_if.h"

constexpr s16_t HMI_DB_NO_OF_CHANNELS = 5;
constexpr s16_t HMI_DB_NO_OF_POINTS = 100;

typedef struct T_Hmi_DB_point {
    time_t ts; // start of the row's interval (rrdtool labels a row by its end, ts + step)
    double value;
    double dose;
    double reserved;
    double reference;
    double min;
    double max;
    s32_t alert; // 1 no flow, 2 level alarm, 4 dosing-time alarm
} T_Hmi_DB_point;

typedef struct T_Hmi_DB_data_descriptor {
    s32_t db_id;
    time_t start;
    time_t end; // start + length
    s32_t ticks; // points filled, 0..100
    T_Hmi_DB_point ds[HMI_DB_NO_OF_POINTS];
} T_Hmi_DB_data_descriptor;

// Clears the ready flag and starts the datalog thread. 0, or 255 when the thread could not
// be created (logged). Once, by onoff_start, without the global lock.
err_code_t hmi_datalog_start();
// TRUE once the thread has prepared every channel. Any thread.
boolean_t Hmi_Database_init_done();
// Deletes the card pairs and their twins of all channels (not the RAM pairs). 0, or 255
// when the command could not be run. Any thread.
err_code_t Hmi_Database_clear();
// A window of one channel: start and length in seconds. The card pair is read when the
// window is longer than a day or starts more than a day ago, else the RAM pair. At most 100
// points, every row when the window has at most 100, else every ceil(rows / 100)-th. 0, or
// 255 for an unknown channel or a failed read (descriptor then without points). Called by the
// graph menu with or without the global lock.
err_code_t hmi_db_fetch(s32_t id, time_t start, time_t length, T_Hmi_DB_data_descriptor* p_descriptor);

// ---- Inside the module: the datalog thread's steps, with the time passed in ----

// 10 for 1, 100 for 2, 1000 for 3, 1 for anything else.
s16_t decimals_factor(u16_t decimals);
// Prepares the RAM, card and backup pairs of a channel: damaged files set aside, missing ones
// copied from the twin or created. 0; 255 when a pair could not be made (logged).
err_code_t hmi_db_init(s32_t id, time_t now);
// Copies the last day from the card pair into the RAM pair when the RAM pair was last
// updated 300 s or more before now. When now is behind the RAM pair, the database time base
// is first moved on (rtc_adjust_rrd_time). 0 or 255.
err_code_t hmi_db_restore(s32_t id, time_t now);
// One sample into the RAM pair. 255 when the database mutex is busy or librrd refused it
// (dropped, not logged), else 0.
err_code_t hmi_db_update(s32_t id, time_t t, double value, double dose, double reserved, double reference,
                         double min, double max, s32_t alert);
// Brings the card pair and then its twin up to date from the RAM pair. 0 or 255.
err_code_t hmi_db_store(s32_t id, time_t now);
// hmi_db_fetch with the time now given.
err_code_t hmi_db_fetch_at(s32_t id, time_t start, time_t length, time_t now,
                           T_Hmi_DB_data_descriptor* p_descriptor);
// Thread steps: preparation of all channels (ends with the pop-up removed, the marker
// written and the ready flag set), and one 15-s cycle: a sample of every channel at t, under
// the global lock (the caller must not hold it), and by *p_cycle the staggered store of one
// channel.
void hmi_datalog_prepare(time_t now);
void hmi_datalog_cycle(time_t t, s16_t* p_cycle);
// The channel ids in their order (4001, 4008, 4022, 4033, 4077).
s32_t hmi_db_channel_id(s16_t index);
