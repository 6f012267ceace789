// The settings map as the registry stores it: conversion between the program's `state` and
// the framework's setting dictionary (lists and maps as their literal text), and reading and
// writing it under Software\Velumo.
#pragma once

#include "core/document/state.h"
#include "winapp/settings.h"

winapp::SettingDict state_to_settings(const core::State& state);
// Entries of `settings` whose kind matches the default's replace it; others keep the default.
core::State state_from_settings(const winapp::SettingDict& settings);

// `state` with its defaults, filled from the registry (a missing key leaves the defaults).
core::State load_state();
void save_state(const core::State& state);
