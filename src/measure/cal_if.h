// Calibration: the steps of the calibration sequences. A user calibration turns one or two
// reference values entered by the technician and the signal measured at that moment into the
// offset (and slope) items that the measurement applies; the factory calibration turns three
// reference signals applied to the board into the offset and factor items of the raw inputs.
//
// Every step checks its result against the limits of the items before it writes anything, so
// a refused step leaves the previous parameters of its channel as they were. A two-point step
// writes slope and offset together at its second point, and only when the first point was
// taken by the same session since the last start: a sequence left by a timeout, another
// session or a restart never leaves one parameter of a new calibration beside one of the old.
//
// User steps take the session id (event log) and set *p_popup to the pop-up to show
// (e_no_item, -32768, for none); they return 0 on success and 3 on failure. Web request
// thread, global lock held (from the sequence completion of the session model).
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

err_code_t cal_phOnePoint(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_phTwoPoint1(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_phTwoPoint2(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_clOnePoint(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_clTwoPoint1(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_clTwoPoint2(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_clt_one_point(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_mvOnePoint(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_tOnePoint(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_t2_one_point(s16_t session_id, T_Hmi_item_id* p_popup);
err_code_t cal_t3_one_point(s16_t session_id, T_Hmi_item_id* p_popup);
// Balance-tank level slope; a refused result names no pop-up.
err_code_t cal_btc_one_point(s16_t session_id, T_Hmi_item_id* p_popup);

// Factory calibration: steps 1 and 2 take the first and second reference readings, step 3
// the third and computes offset and factor of pH, redox, both chlorine ranges and T1 in this
// order; the first channel outside its limits ends it with e_popup_hwcal_error (channels
// before it stay written). Steps 4 and 5 only confirm.
err_code_t cal_hwCal1(T_Hmi_item_id* p_popup);
err_code_t cal_hwCal2(T_Hmi_item_id* p_popup);
err_code_t cal_hwCal3(T_Hmi_item_id* p_popup);
err_code_t cal_hwCal4(T_Hmi_item_id* p_popup);
err_code_t cal_hwCal5(T_Hmi_item_id* p_popup);

// 3 when value lies outside the minimum and maximum of the numeric item, else 0 (3 also for
// an item that is not numeric).
err_code_t cal_checkRange(s32_t value, T_Hmi_item_id item);

// Forgets the first points of unfinished two-point and factory calibrations (start-up, tests).
void cal_init();
