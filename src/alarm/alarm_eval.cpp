// The evaluators built so far: the rows this controller never has, and flow and circulation.
// The other rows keep alarm_not_evaluated until their families are built.
#include "alarm_eval_if.h"

#include "Config_conditions_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "alarm_if.h"

namespace {

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id value = static_cast<E_Hmi_Enum_value_id>(0);
    return Hmi_Enum_get_value_id(id, &value) == e_err_ok ? value : static_cast<E_Hmi_Enum_value_id>(0);
}

E_Hmi_Enum_value_id flow_setting() {
    return enum_value(e_enum_flow_input);
}

// The input index of the flow sensor: input 0 only when flow is wired to in1.
s16_t flow_input() {
    return flow_setting() == e_enum_val_flow_in1 ? 0 : 1;
}

bool has_circulation() {
    return flow_setting() == e_enum_val_flow_both;
}

struct T_flow_pair {
    T_Hmi_item_id id;
    T_Hmi_item_id other;
};

void evaluate_flow(T_flow_pair pair, s16_t input) {
    const bool bk = Config_check_condition(0, e_c_bk);
    const bool manual =
        enum_value(bk ? e_enum_al_cfg_quitt_flow_bk : e_enum_al_cfg_quitt_flow_verido) == e_enum_val_manual;
    const bool sound =
        enum_value(bk ? e_enum_al_cfg_sound_flow_bk : e_enum_al_cfg_sound_flow_verido) == e_enum_val_active;

    const boolean_t was_active = alarm_isActive(pair.id);
    boolean_t was_displayed = FALSE;
    alarm_isDisplayed(pair.id, &was_displayed);
    alarm_statusUpdate(pair.id, alarm_d_in_read(input) ? FALSE : TRUE);
    const boolean_t is_active = alarm_isActive(pair.id);

    if (!was_active && is_active) {
        alarm_quitDelay();
        if (manual) {
            alarm_requestFlashBacklight();
            alarm_requestAlarmPage();
        } else {
            alarm_setQuit(pair.id);
        }
        if (sound && (manual || enum_value(e_enum_default_set) == e_enum_val_default_uk)) {
            alarm_requestBuzzer();
        }
    }
    boolean_t is_displayed = FALSE;
    alarm_isDisplayed(pair.id, &is_displayed);
    if (was_displayed && !is_displayed) {
        alarm_recordEnd(pair.id); // the step records no ends for the pair
    }
    if (was_active && !is_active) {
        boolean_t other_displayed = FALSE;
        alarm_isDisplayed(pair.other, &other_displayed);
        if (!other_displayed) {
            alarm_startDelay(); // after every loss of flow dosing waits the start delay again
        }
    }
    if (is_displayed && manual) {
        alarm_listOverride(e_msg_al_list_flow);
        alarm_requestRelay();
    }
}

} // namespace

void alarm_not_evaluated() {}

void alarm_flow() {
    evaluate_flow({e_msg_al_flow, e_msg_al_circulation}, flow_input());
}

void alarm_circulation() {
    if (!has_circulation()) {
        alarm_setInvalid(e_msg_al_circulation);
        return;
    }
    alarm_setValid(e_msg_al_circulation);
    evaluate_flow({e_msg_al_circulation, e_msg_al_flow}, 0);
}
