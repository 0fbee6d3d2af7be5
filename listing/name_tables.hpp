// The texts that an entry's numbers turn into: the trigger code of the flags
// byte and the action number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Indexed by the low four bits of the flags byte.
inline constexpr std::array<std::string_view, 16> trigger_codes{
    "W1", "WR", "S1", "SR", "M1", "MR", "G1", "GR",
    "P1", "PR", "R1", "RR", "U1", "UR", "I1", "IR",
};

// Indexed by the action number; the empty text marks a number without a name.
inline constexpr std::array<std::string_view, 256> action_names{
    // 0
    "",
    "polyobj_startline", "polyobj_rotateleft", "polyobj_rotateright", "polyobj_move",
    "polyobj_explicitline", "polyobj_movetimes8", "polyobj_doorswing", "polyobj_doorslide",
    "line_horizon",
    // 10
    "door_close", "door_open", "door_raise", "door_lockedraise", "door_animated", "autosave",
    "", "", "", "",
    // 20
    "floor_lowerbyvalue", "floor_lowertolowest", "floor_lowertonearest", "floor_raisebyvalue",
    "floor_raisetohighest", "floor_raisetonearest", "stairs_builddown", "stairs_buildup",
    "floor_raiseandcrush", "pillar_build",
    // 30
    "pillar_open", "stairs_builddownsync", "stairs_buildupsync", "forcefield", "clearforcefield",
    "floor_raisebyvaluetimes8", "floor_lowerbyvaluetimes8", "", "ceiling_waggle",
    "teleport_zombiechanger",
    // 40
    "ceiling_lowerbyvalue", "ceiling_raisebyvalue", "ceiling_crushandraise",
    "ceiling_lowerandcrush", "ceiling_crushstop", "ceiling_crushraiseandstay", "floor_crushstop",
    "", "", "glassbreak",
    // 50
    "extrafloor_lightonly", "", "", "line_fogsheet", "fs_execute", "line_xg", "", "", "", "",
    // 60
    "plat_perpetualraise", "plat_stop", "plat_downwaitupstay", "plat_downbyvalue",
    "plat_upwaitdownstay", "plat_upbyvalue", "floor_lowerinstant", "floor_raiseinstant",
    "floor_movetovaluetimes8", "ceiling_movetovaluetimes8",
    // 70
    "teleport", "teleport_nofog", "thrustthing", "damagething", "teleport_newmap",
    "teleport_endgame", "teleportother", "teleportgroup", "teleportinsector", "",
    // 80
    "acs_execute", "acs_suspend", "acs_terminate", "acs_lockedexecute", "acs_executewithresult",
    "", "", "", "", "",
    // 90
    "polyobj_or_rotateleft", "polyobj_or_rotateright", "polyobj_or_move", "polyobj_or_movetimes8",
    "pillar_buildandcrush", "floorandceiling_lowerbyvalue", "floorandceiling_raisebyvalue",
    "", "", "",
    // 100
    "scroll_texture_left", "scroll_texture_right", "scroll_texture_up", "scroll_texture_down",
    "", "", "", "", "", "light_forcelightning",
    // 110
    "light_raisebyvalue", "light_lowerbyvalue", "light_changetovalue", "light_fade", "light_glow",
    "light_flicker", "light_strobe", "light_stop", "", "thing_damage",
    // 120
    "radius_quake", "line_setidentification", "*", "*", "*", "thing_move", "*",
    "thing_setspecial", "thrustthingz", "usepuzzleitem",
    // 130
    "thing_activate", "thing_deactivate", "thing_remove", "thing_destroy", "thing_projectile",
    "thing_spawn", "thing_projectilegravity", "thing_spawnnofog", "floor_waggle",
    "thing_spawnfacing",
    // 140
    "sector_changesound", "", "", "", "", "", "", "", "", "",
    // 150
    "", "", "", "", "", "", "", "", "", "",
    // 160
    "sector_set3dfloor", "sector_setcontents", "", "", "", "", "", "", "", "",
    // 170
    "", "", "plat_upnearestwaitdownstay", "noisealert", "sendtocommunicator",
    "thing_projectileintercept", "thing_changetid", "thing_hate", "thing_projectileaimed",
    "changeskill",
    // 180
    "thing_settranslation", "plane_align", "line_mirror", "line_alignceiling", "line_alignfloor",
    "sector_setrotation", "sector_setceilingoffset", "sector_setflooroffset",
    "sector_setceilingscale", "sector_setfloorscale",
    // 190
    "static_init", "setplayerproperty", "ceiling_lowertohighestfloor", "ceiling_lowerinstant",
    "ceiling_raiseinstant", "ceiling_crushraiseandstaya", "ceiling_crushandraisea",
    "ceiling_crushandraisesilenta", "ceiling_raisebyvaluetimes8", "ceiling_lowerbyvaluetimes8",
    // 200
    "generic_floor", "generic_ceiling", "generic_door", "generic_lift", "generic_stairs",
    "generic_crusher", "plat_downwaitupstaylip", "plat_perpetualraiselip", "translucentline",
    "transfer_heights",
    // 210
    "transfer_floorlight", "transfer_ceilinglight", "sector_setcolor", "sector_setfade",
    "sector_setdamage", "teleport_line", "sector_setgravity", "stairs_buildupvark",
    "sector_setwind", "sector_setfriction",
    // 220
    "sector_setcurrent", "scroll_texture_both", "scroll_texture_model", "scroll_floor",
    "scroll_ceiling", "scroll_texture_offsets", "acs_executealways", "pointpush_setforce",
    "plat_raiseandstaytx0", "thing_setgoal",
    // 230
    "plat_upbyvaluestaytx", "plat_toggleceiling", "light_strobevark", "light_minneighbor",
    "light_maxneighbor", "floor_transfertrigger", "floor_transfernumeric", "changecamera",
    "floor_raisetolowestceiling", "floor_raisebyvaluetxty",
    // 240
    "floor_raisebytexture", "floor_lowertolowesttxty", "floor_lowertohighest", "exit_normal",
    "exit_secret", "elevator_raisetonearest", "elevator_movetofloor", "elevator_lowertonearest",
    "healthing", "door_closewaitopen",
    // 250
    "floor_donut", "floorandceiling_lowerraise", "ceiling_raisetonearest", "ceiling_lowertolowest",
    "ceiling_lowertofloor", "ceiling_crushraiseandstaysila",
};

// The parameter's type keeps the index within the 256 entries, so no bounds check is needed. The
// view points at a string literal and stays valid for the whole run; a number without a name, such
// as 79, gives an empty view.
constexpr std::string_view action_name(std::uint8_t action) { return action_names[action]; }

namespace name_tables_detail {

// Compares whole texts and adds 1 for a match, so an empty argument counts the empty entries.
constexpr std::size_t count_names(std::string_view name)
{
    std::size_t n = 0;
    for (std::string_view s : action_names)
        n += s == name;
    return n;
}

// Allows lower-case letters, digits and underscores. An empty name passes, having no character to
// fail; where names may be empty is left to empty_exactly_at_unnamed_runs. An upper-case letter, a
// space or a hyphen stops the build at the assertion below.
constexpr bool names_are_plain()
{
    for (std::string_view s : action_names) {
        // The star is let through as a whole name; inside a longer one, as in "door*", it fails
        // the test below.
        if (s == "*")
            continue;
        for (char c : s)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
    }
    return true;
}

// Bits 1 to 3 of a trigger code pick the letter, bit 0 the second character.
constexpr bool trigger_codes_follow_bits()
{
    // Two neighbouring codes share a letter. Code 5 is binary 0101: 5 >> 1 is 2, the letter M, and
    // the set low bit gives R, so entry 5 must read "MR". Code 10 gives index 5, the letter R, and
    // a clear low bit, so "R1".
    constexpr std::string_view letters = "WSMGPRUI";
    for (std::size_t code = 0; code < trigger_codes.size(); ++code) {
        std::string_view t = trigger_codes[code];
        // The size is tested first, so that characters are read only from a text that has them; an
        // entry left out at the table's end is empty and fails here.
        if (t.size() != 2 || t[0] != letters[code >> 1] || t[1] != ((code & 1) ? 'R' : '1'))
            return false;
    }
    return true;
}

constexpr std::size_t longest_name()
{
    std::size_t n = 0;
    for (std::string_view s : action_names)
        n = s.size() > n ? s.size() : n;
    return n;
}

// Numbers without a name, as first and last of each run.
inline constexpr std::array<std::array<int, 2>, 13> unnamed_runs{{
    {0, 0}, {16, 19}, {37, 37}, {47, 48}, {51, 52}, {56, 59}, {79, 79},
    {85, 89}, {97, 99}, {104, 108}, {118, 118}, {141, 159}, {162, 171},
}};

// Checks both directions: a name inside a run fails as much as a gap outside one. The count of
// empty entries alone would not notice a gap that moved by one place, since the total stays 58. A
// star is not empty, so 122 counts as named.
constexpr bool empty_exactly_at_unnamed_runs()
{
    for (int n = 0; n < 256; ++n) {
        bool unnamed = false;
        // Both ends belong to the run: 16 and 19 fall in {16, 19} and must be empty, 20 falls in
        // none and must have a name.
        for (auto run : unnamed_runs)
            unnamed = unnamed || (n >= run[0] && n <= run[1]);
        if (unnamed != action_names[static_cast<std::size_t>(n)].empty())
            return false;
    }
    return true;
}

} // namespace name_tables_detail

// A short initializer list would leave trailing names empty without a word;
// these counts catch that and any slip in the transcription.
static_assert(name_tables_detail::count_names("") == 58);
static_assert(name_tables_detail::count_names("*") == 4);
// Pins the last place: one name missing further up moves the rest down a number and leaves 255
// empty.
static_assert(action_name(255) == "ceiling_crushraiseandstaysila");
// Together with the count of four, this fixes the places of the stars: no other number can have
// one.
static_assert(action_name(122) == "*" && action_name(123) == "*" && action_name(124) == "*" &&
              action_name(126) == "*");
// Naming a number from one of the runs means changing unnamed_runs and the count of 58 as well.
static_assert(name_tables_detail::empty_exactly_at_unnamed_runs());
static_assert(name_tables_detail::names_are_plain());
// The flags' low bits index trigger_codes directly, so a swapped pair would print wrong codes;
// here it stops the build.
static_assert(name_tables_detail::trigger_codes_follow_bits());

// Worked out from the table at compile time, so it follows a longer name by itself; the assertion
// after it then fails until its number is changed too.
inline constexpr std::size_t LONGEST_ACTION_NAME = name_tables_detail::longest_name();
// Entry 255 alone is this long; the next longest, such as floorandceiling_lowerbyvalue, have 28
// characters.
static_assert(LONGEST_ACTION_NAME == 29);
