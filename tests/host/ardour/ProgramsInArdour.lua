-- What Ardour 7 makes of EMBRAX's programs, driven headless by its Lua
-- session tool on the dummy audio backend:
--   1. "Warm Toast", the first preset, chosen on a fresh instance;
--   2. a preset chosen, then edited, the session saved and opened again.
-- Prints one "ok" or "FAIL" line per check and ends with exit status 1 when
-- a check failed.
--
--     ardour7-lua ProgramsInArdour.lua <scratch folder>

local folder = arg[1] or "/tmp/embrax-ardour"
local failures = 0

local function check (what, got, wanted, tolerance)
  if math.abs (got - wanted) <= (tolerance or 1e-3) then
    print (string.format ("ok   %s: %.4f", what, got))
  else
    print (string.format ("FAIL %s: %.4f, wanted %.4f", what, got, wanted))
    failures = failures + 1
  end
end

local function embrax (route)
  local proc = route:nth_plugin (0)
  assert (not proc:isnil (), "no plug-in on the track")
  return proc, proc:to_insert ()
end

local function value (insert, index)
  return ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, true)
end

-- Waits (up to three seconds) for Ardour's copy of a parameter to reach a value.
local function settle (insert, index, wanted)
  for _ = 1, 60 do
    if math.abs (value (insert, index) - wanted) < 1e-3 then return end
    ARDOUR.LuaAPI.usleep (50000)
  end
end

-- Parameter indices and normalised values as Ardour holds them.
local drive, autoGain, oversampling = 0, 9, 11

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

-- 1. The first preset on a fresh instance.
assert (create_session (folder .. "/first", "first", 48000), "cannot create a session")
local track = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, "EMBRAX", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour does not find EMBRAX")
track:add_processor_by_index (proc, 0, nil, true)
local _, insert = embrax (track)
local plugin = insert:plugin (0)
assert (plugin:load_preset (plugin:preset_by_label ("Warm Toast")), "no preset \"Warm Toast\"")
settle (insert, drive, 9 / 48)
check ("Warm Toast on a fresh instance, drive (9 dB)", value (insert, drive), 9 / 48)
close_session ()

-- 2. Edits after a preset survive saving and reopening the session.
assert (create_session (folder .. "/reopen", "reopen", 48000), "cannot create a session")
track = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true):front ()
proc = ARDOUR.LuaAPI.new_plugin (Session, "EMBRAX", ARDOUR.PluginType.VST3, "")
track:add_processor_by_index (proc, 0, nil, true)
_, insert = embrax (track)
plugin = insert:plugin (0)
assert (plugin:load_preset (plugin:preset_by_label ("Fuzz Pedal")), "no preset \"Fuzz Pedal\"")
settle (insert, drive, 36 / 48)
check ("Fuzz Pedal chosen, drive (36 dB)", value (insert, drive), 36 / 48)

ARDOUR.LuaAPI.set_plugin_insert_param (insert, drive, 23.2 / 48)
ARDOUR.LuaAPI.set_plugin_insert_param (insert, autoGain, 0)
ARDOUR.LuaAPI.set_plugin_insert_param (insert, oversampling, 1)
ARDOUR.LuaAPI.usleep (500000)
check ("edited, drive (23.2 dB)", value (insert, drive), 23.2 / 48)
Session:save_state ("", false, false, false, false, false)
close_session ()

assert (load_session (folder .. "/reopen", "reopen"), "cannot open the saved session")
track = Session:route_by_name ("Track")
assert (not track:isnil (), "the track is missing from the reopened session")
proc, insert = embrax (track)
ARDOUR.LuaAPI.usleep (1000000)
check ("reopened, drive (23.2 dB)", value (insert, drive), 23.2 / 48)
check ("reopened, auto gain (off)", value (insert, autoGain), 0)
check ("reopened, oversampling (8x)", value (insert, oversampling), 1)
check ("reopened, latency (8x: 81 samples)", proc:signal_latency (), 81, 0)
close_session ()

if failures > 0 then os.exit (1) end
print ("all checks passed")
