// The inverse of the controller's measurement chain is written out here in floating point,
// independently of the controller's integer code, so a fault in one is not mirrored.
#include "pool_model.h"

#include <cmath>

namespace {

struct T_named {
    const char* name;
    double T_pool_state::*field;
    int index; // for the temperature array, else -1
    double lo, hi;
};

const T_named c_named[] = {
    {"ph", &T_pool_state::ph, -1, 0.0, 14.0},
    {"cl", &T_pool_state::cl_free, -1, 0.0, 20.0},
    {"clc", &T_pool_state::cl_combined, -1, 0.0, 20.0},
    {"t1", nullptr, 0, -20.0, 90.0},
    {"t2", nullptr, 1, -20.0, 90.0},
    {"t3", nullptr, 2, -20.0, 90.0},
    {"cond", &T_pool_state::cond, -1, 0.0, 200.0},
    {"level", &T_pool_state::btc_level, -1, 0.0, 250.0},
    {"bat", &T_pool_state::bat, -1, 0.0, 5.0},
    {"ph_drift", &T_pool_state::ph_drift, -1, -1.0, 1.0},
    {"cl_decay", &T_pool_state::cl_decay, -1, 0.0, 1.0},
    {"cl_gain", &T_pool_state::cl_gain, -1, 0.0, 10.0},
    {"ph_gain", &T_pool_state::ph_gain, -1, 0.0, 10.0},
    {"mixing", &T_pool_state::mixing, -1, 0.0, 10.0},
};

double* field_of(T_pool_state* s, const T_named& n) {
    return n.field != nullptr ? &(s->*n.field) : &s->temp[n.index];
}

int16_t to_raw(double v) {
    const double r = std::round(v);
    return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

double clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

constexpr double ADC_FULL_SCALE = 3300.0;

// Raw reading of a KTY83 channel at t degrees (t1/t2 and t3 have different front ends).
double temperature_raw(double t, double a, double b, double c) {
    const double signal = 8.0 * (t * 10.0 - 250.0) + 10000.0; // 12.5 signal steps per 0.1 degree
    const double x = signal * 63400.0 / (63400.0 + signal);   // the divider's voltage
    const double resistance = x / 10.0;
    return (resistance * c - a) / (b + 6.0 * resistance);
}

} // namespace

void pool_step(T_pool_state* s, double dt, const T_pool_outputs& out) {
    if (dt <= 0) {
        return;
    }
    s->pending_cl += clamp(out.disinfection, 0, 1) * s->cl_gain * dt;
    s->pending_ph += (clamp(out.ph_plus, 0, 1) - clamp(out.ph_minus, 0, 1)) * s->ph_gain * dt;
    if (out.filtration) {
        // Only circulating water carries the product to the sensors.
        const double share = clamp(s->mixing * dt, 0, 1);
        s->cl_free += s->pending_cl * share;
        s->ph += s->pending_ph * share;
        s->pending_cl -= s->pending_cl * share;
        s->pending_ph -= s->pending_ph * share;
    }
    const double decayed = s->cl_free * clamp(s->cl_decay * dt, 0, 1);
    s->cl_free -= decayed;
    s->cl_combined += decayed * 0.1; // a little of what is used up binds
    s->ph = clamp(s->ph + s->ph_drift * dt, 0, 14);
    s->cl_free = clamp(s->cl_free, 0, 20);
}

// Calibrated so that the usual pool water (0.6 mg/l at pH 7.2) reads about 750 mV, the redox
// setpoint a pool technician sets for it, and water without chlorine about 450 mV.
double pool_redox(const T_pool_state& s) {
    const double hocl_share = 1.0 / (1.0 + std::pow(10.0, s.ph - 7.5));
    return 450.0 + 230.0 * std::log10(1.0 + 50.0 * s.cl_free * hocl_share);
}

void pool_raw(const T_pool_state& s, int16_t raw[POOL_NO_OF_RAW]) {
    // pH: the signal is 0 at pH 7 and rises 59.6 per pH unit below it.
    const double ph_signal = (7.0 - s.ph) * 596.0;
    raw[3] = to_raw((5000.0 - ph_signal) * 3300.0 / 7095.0);
    raw[1] = to_raw(pool_redox(s) * 10.0 * 3300.0 / 10000.0);
    // Chlorine: signal 5000 per mg/l; the x10 channel reads ten times the x1 channel.
    const double cl_signal = s.cl_free * 5000.0;
    raw[2] = to_raw(clamp(cl_signal / 50.0, 0, ADC_FULL_SCALE));
    raw[6] = to_raw(clamp(cl_signal / 5.0, 0, ADC_FULL_SCALE));
    // Total chlorine on 4-20 mA: value x 3.20 + 400 in hundredths of mA, raw in thousandths.
    const double total = (s.cl_free + s.cl_combined) * 100.0;
    raw[11] = to_raw((total * 320.0 / 100.0 + 400.0) * 10.0);
    raw[12] = to_raw((s.btc_level + 400.0) * 10.0);
    raw[0] = to_raw(temperature_raw(s.temp[0], 730889547.0, 83333.0, 1012556.0));
    raw[4] = to_raw(temperature_raw(s.temp[1], 730889547.0, 83333.0, 1012556.0));
    raw[5] = to_raw(temperature_raw(s.temp[2], 486343697.0, 84381.0, 679325.0));
    raw[7] = to_raw(s.bat * 1000.0);
    // Conductivity module: signal 15 per 0.1 mS/cm.
    raw[8] = to_raw(clamp(s.cond * 10.0 * 15.0, 0, ADC_FULL_SCALE));
    raw[9] = 0;
    raw[10] = 0;
}

bool pool_set(T_pool_state* s, const std::string& name, double value) {
    for (const T_named& n : c_named) {
        if (name == n.name) {
            if (!(value >= n.lo && value <= n.hi)) {
                return false;
            }
            *field_of(s, n) = value;
            return true;
        }
    }
    return false;
}

bool pool_get(const T_pool_state& state, const std::string& name, double* p_value) {
    T_pool_state copy = state;
    for (const T_named& n : c_named) {
        if (name == n.name) {
            *p_value = *field_of(&copy, n);
            return true;
        }
    }
    return false;
}
