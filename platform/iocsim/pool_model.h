// The simulator's pool water: a small physical model that drifts by itself, reacts to the
// products the controller doses and mixes only while the filtration runs, and turns its
// state into the raw readings the I/O controller's converters would report. The step is a
// pure function of (state, time step, outputs), so it is tested without a link.
#pragma once

#include <cstdint>
#include <string>

constexpr int POOL_NO_OF_RAW = 13;

struct T_pool_state {
    double ph = 7.20;
    double cl_free = 0.60;               // mg/l
    double cl_combined = 0.10;           // mg/l
    double temp[3] = {26.0, 24.0, 18.0}; // degrees: water, second and third sensor
    double cond = 10.0;                  // mS/cm on the plug-in module
    double btc_level = 40.0;             // cm in the balance tank
    double bat = 3.00;                   // V
    double pending_cl = 0.0;             // dosed chlorine not yet mixed in, mg/l of pool
    double pending_ph = 0.0;             // dosed pH change not yet mixed in
    // Rates, large enough that tests see the reaction within seconds.
    double ph_drift = 0.0001; // pH per second, upward (outgassing)
    double cl_decay = 0.0002; // per second, first order
    double cl_gain = 0.02;    // mg/l per second of full-rate chlorine dosing
    double ph_gain = 0.01;    // pH per second of full-rate acid or base dosing
    double mixing = 0.2;      // share of the pending product mixed per second
};

// How hard each product is dosed, 0..1 of full rate, and whether the water circulates.
struct T_pool_outputs {
    double disinfection = 0;
    double ph_minus = 0;
    double ph_plus = 0;
    bool filtration = true;
};

// Advances the state by dt seconds.
void pool_step(T_pool_state* p_state, double dt, const T_pool_outputs& outputs);

// Redox potential in mV from free chlorine and pH (through the hypochlorous acid share).
double pool_redox(const T_pool_state& state);

// The raw readings in input order (te1, mv, cl1, ph, te2, te3, cl10, bat, plugin0..2, clt,
// btc level) for the controller's factory settings: no factory correction, pH slope 59.6,
// chlorine slope 50.00, total-chlorine slope 3.20, balance-tank slope 10.00, KTY83 sensors.
void pool_raw(const T_pool_state& state, int16_t raw[POOL_NO_OF_RAW]);

// Reads or sets a named quantity ("ph", "cl", "clc", "t1".."t3", "cond", "level", "bat",
// and the rates "ph_drift", "cl_decay", "cl_gain", "ph_gain", "mixing"). false for an unknown
// name or a value outside its sensible range.
bool pool_set(T_pool_state* p_state, const std::string& name, double value);
bool pool_get(const T_pool_state& state, const std::string& name, double* p_value);
