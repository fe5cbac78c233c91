// The alarm e-mail: what the alarm model hands to it.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

// Queues (or with send_now sends) the mail of an alarm's start (alarm_start TRUE) or end;
// p_popup, when not null, receives the pop-up to show. 0, or the failure. Global lock held.
err_code_t email_send_alarm(T_Hmi_item_id alarm_item_id, boolean_t alarm_start, boolean_t send_now,
                            T_Hmi_item* p_popup);
