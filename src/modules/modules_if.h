// Which plug-in modules sit in the I/O controller's three extension slots, as the
// configuration conditions and the current outputs ask it. Global lock held.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Any slot holds a four-relay module.
boolean_t modules_rel4_present();
// Slot 1, 2 or 3 holds a four-relay module of the second kind.
boolean_t modules_rel4_plus_1_present();
boolean_t modules_rel4_plus_2_present();
boolean_t modules_rel4_plus_3_present();
// Any slot holds a current-output module (either version).
boolean_t modules_sa4_present();
// Any slot holds a two-current-input module.
boolean_t modules_ma_in2_present();
// The first slot with a conductivity module, with the item of its analogue signal; FALSE
// and -32768 when there is none.
boolean_t modules_cond_present(T_Hmi_item_id* p_item);
// Channels 0..3 with a current-output module in slot 1, or else slot 3; channels 4..7 with
// one in slot 2; other channels never. Always 0.
err_code_t modules_current_out_channel_available(s16_t channel, boolean_t* p_available);
