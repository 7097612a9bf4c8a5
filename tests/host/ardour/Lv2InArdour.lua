-- What Ardour 7 makes of EMBRAX.lv2, driven headless by its Lua session tool
-- on the dummy audio backend: switches as toggles, choices as steps, ranges
-- and defaults, the plug-in's category, and factory presets that are the
-- plug-in's own (the runner checks that deleting one leaves the bundle
-- unchanged). The values themselves are not checked here: Ardour 7.3 shows a
-- patch parameter (as JUCE's LV2 client declares every parameter) with the
-- value its own controls last set, never with one the plug-in reports, and
-- reads no scale points for them (its libs/ardour/plugin_insert.cc,
-- PluginPropertyControl::get_value, and lv2_plugin.cc,
-- load_parameter_descriptor); jalv's generic interface checks those. Prints one "ok" or "FAIL" line per
-- check and ends with exit status 1 when one failed.
--
--     ardour7-lua Lv2InArdour.lua <scratch folder>

io.stdout:setvbuf ("no")
local folder = arg[1] or "/tmp/embrax-ardour-lv2"
local failures = 0

local function report (what, good, detail)
  print (string.format ("%s %s: %s", good and "ok  " or "FAIL", what, detail))
  if not good then failures = failures + 1 end
end

-- The plug-in's parameters as Ardour's controls, by label.
local function controls (proc)
  local found = {}
  local auto = proc:to_insert ():to_automatable ()
  for p in auto:all_automatable_params ():iter () do
    local c = auto:automation_control (p, false)
    if not c:isnil () then found[c:desc ().label] = c end
  end
  return found
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (create_session (folder .. "/lv2", "lv2", 48000), "cannot create a session")
local track = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, "urn:quorvel:embrax", ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "Ardour does not find EMBRAX.lv2")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)

-- 1. Switches as toggles, choices as steps, the class as the category.
local c = controls (proc)
report ("auto gain is a toggle", c["Auto Gain"]:desc ().toggled, tostring (c["Auto Gain"]:desc ().toggled))
report ("bypass is a toggle", c["Bypass"]:desc ().toggled, tostring (c["Bypass"]:desc ().toggled))
report ("model steps through its choices", c["Model"]:desc ().integer_step, tostring (c["Model"]:desc ().integer_step))
report ("oversampling steps through its choices", c["Oversampling"]:desc ().integer_step,
        tostring (c["Oversampling"]:desc ().integer_step))
report ("drive is continuous", not c["Drive"]:desc ().integer_step and not c["Drive"]:desc ().toggled, "")
for _, range in ipairs ({ { "Drive", 0, 48, 12 }, { "High Cut", 2000, 20000, 20000 }, { "Low Cut", 20, 500, 20 },
                          { "Output", -24, 12, 0 }, { "Oversampling", 0, 3, 2 } }) do
  local d = c[range[1]]:desc ()
  report (range[1] .. " range and default", d.lower == range[2] and d.upper == range[3] and d.normal == range[4],
          string.format ("%g to %g, default %g", d.lower, d.upper, d.normal))
end
local category = plugin:get_info ().category
report ("category", category:find ("Distortion") ~= nil, category)

-- 2. The factory presets are the plug-in's own: offered, applied, and not deleted.
for _, name in ipairs ({ "Warm Toast", "Crispy Tape", "Deep Fry", "Fuzz Pedal", "Bit Burn" }) do
  local preset = plugin:preset_by_label (name)
  report (name .. " is a factory preset", preset ~= nil and not preset.user, preset and tostring (preset.user) or "missing")
end
report ("Deep Fry applies", plugin:load_preset (plugin:preset_by_label ("Deep Fry")), "")
plugin:remove_preset ("Bit Burn")
report ("Bit Burn still offered after remove_preset", plugin:preset_by_label ("Bit Burn") ~= nil, "")
close_session ()

if failures > 0 then os.exit (1) end
print ("all checks passed")
