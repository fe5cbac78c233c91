// The monitors that republish the listed items while a session runs: on a change, on the
// portal's request for a confirmation (a resend mark), and once a day.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Starts the monitors of a subscribed session; they stop by themselves once the session flag is
// cleared. Client thread.
void mqtt_monitors_session_start();
// Waits until the monitors and their publications of the session have ended. Client thread.
void mqtt_monitors_session_end();

// Marks a listed item for republication (the portal asked to set the value it already has); an
// id not in the list is ignored. Any thread, with or without the global lock.
void mqtt_set_resend_flag_num(T_Hmi_item_id id);
void mqtt_set_resend_flag_enum(T_Hmi_item_id id);
void mqtt_set_resend_flag_text(T_Hmi_item_id id);
void mqtt_set_resend_flag_time(T_Hmi_item_id id);
