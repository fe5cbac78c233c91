// Alarm and test e-mail: alarm starts and ends are queued in a ring of ten and sent one a second
// by the e-mail thread; a test mail is sent at once and its outcome named as a pop-up. Mails go
// through the board's mail library (tmail) to up to three recipients of the chosen account.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

inline constexpr int c_email_queue_size = 10;
// How long a send may take before it counts as failed, in seconds.
inline constexpr int c_email_send_timeout_s = 60;

// Clears the queue. Start thread, before email_create_thread.
void email_init();
// Starts the e-mail thread (1 s period, watchdog id e_hmi_t_email). 0, or 255 when it could not.
err_code_t email_create_thread();

// Composes the mail of alarm_item_id (2001..2231; 12584 the test mail) for its start or end and
// queues it (send_now FALSE) or sends it and waits for the outcome (send_now TRUE). *p_popup_item
// becomes e_popup_test_email_sent, e_popup_email_account_error (text: email_get_error),
// e_popup_email_all_inactive, or e_popup_invalid (queued); a mail the filter drops leaves it
// unchanged. p_popup_item may be null. Always 0. Caller holds the global lock; a send releases
// it while it waits.
err_code_t email_send_alarm(T_Hmi_item_id alarm_item_id, boolean_t alarm_start, boolean_t send_now,
                            T_Hmi_item* p_popup_item);
// The last error text (HTML: the server's words escaped) into error_text (string_500_t), then
// cleared. Always 0. Caller holds the global lock.
err_code_t email_get_error(c8_t* error_text);

// One step of the e-mail thread: sends the oldest queued mail, if any. Caller holds the global
// lock (released during the send).
void email_main();
// Mails waiting in the queue. Caller holds the global lock.
int email_pending_count();
