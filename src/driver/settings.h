// Engine settings of the personality, "adaptive", "alarm" and "speech" commands.
#pragma once

#include <cstdint>

#include "driver/game.h"

extern int alarm_character;                        // the "alarm" setting: 7 (the bell), 0 for none
extern char personality_path[kDirectoryPathSize];  // directory of personality files (".")
extern int personality_loading;                    // set while a personality file is read
// "adaptive": estimated speed and the table-size limits in bytes; 0 = off.
extern uint64_t adaptive_nps, adaptive_hash_min, adaptive_hash_max;
extern uint64_t adaptive_pawn_min, adaptive_pawn_max;
// Runs the external speech program with the text when "speech" is on.
void SpeakText(const char* text);
