// Stands in for the alarm e-mail until its module is built: no mail is sent.
#include "email_if.h"

err_code_t email_send_alarm(T_Hmi_item_id, boolean_t, boolean_t, T_Hmi_item*) {
    return e_err_ok;
}
