-- One Ardour run of the real-host stage, for ardour7-lua (headless Ardour), in
-- two steps, each its own Ardour process:
--
-- ZV3_ARDOUR_STEP=create  (Ardour's dummy backend, no JACK needed)
--   Makes a session at a set tempo with a MIDI track "zv3" holding the plug-in,
--   gives the plug-in its saved state and saves the session. The state comes
--   from a preset (ZV3_PRESET) or, where Ardour cannot load a preset, is put
--   straight into the saved session as the plug-in's chunk (ZV3_CHUNK_FILE, the
--   chunk in base64).
--
-- ZV3_ARDOUR_STEP=play    (JACK backend, on the server JACK_DEFAULT_SERVER names)
--   Loads that session, sends Ardour's MIDI clock, prints
--   "READY <track output port>|<clock port>", waits for ZV3_GO_FILE (the stage
--   has connected its recorder), rolls the transport from 0, stops it at beat
--   ZV3_STOP_BEAT, prints "DONE" and waits to be ended by the stage (which stops
--   the JACK server first).
--
-- Also from the environment: ZV3_SESSION_DIR, ZV3_JACK_CLIENT, ZV3_PLUGIN (URI
-- or name), ZV3_PLUGIN_TYPE (LV2, LXVST or VST3), ZV3_BPM, ZV3_EXPECT_PARAM.
-- Prints "FAILED: <reason>" and exits non-zero when anything goes wrong.

local function fail (message)
	print ("FAILED: " .. message)
	io.stdout:flush ()
	os.exit (1)
end

local function env (name)
	local value = os.getenv (name)
	if value == nil or value == "" then fail (name .. " is not set") end
	return value
end

local function say (text)
	print (text)
	io.stdout:flush ()
end

local session_dir = env ("ZV3_SESSION_DIR")
local bpm = tonumber (env ("ZV3_BPM"))

local function create ()
	if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then fail ("no dummy backend") end
	if AudioEngine:start (false) ~= 0 then fail ("the dummy backend did not start") end
	if create_session (session_dir, "zv3", 48000) == nil then fail ("could not create the session") end

	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)

	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       false, ARDOUR.PluginInfo (), nil, nil, 1, "zv3",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
	                                       true, false)
	if tracks:size () ~= 1 then fail ("could not add a MIDI track") end
	local track = tracks:front ()

	local plugin_type = ARDOUR.PluginType[env ("ZV3_PLUGIN_TYPE")]
	if plugin_type == nil then fail ("unknown plug-in type " .. env ("ZV3_PLUGIN_TYPE")) end

	local proc = ARDOUR.LuaAPI.new_plugin (Session, env ("ZV3_PLUGIN"), plugin_type, "")
	if proc:isnil () then fail ("Ardour does not know the plug-in " .. env ("ZV3_PLUGIN")) end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("could not add the plug-in to the track") end

	local preset_label = os.getenv ("ZV3_PRESET")
	if preset_label ~= nil and preset_label ~= "" then
		local plugin = proc:to_insert ():plugin (0)
		local preset = plugin:preset_by_label (preset_label)
		if preset == nil or not preset.valid then fail ("the plug-in has no preset " .. preset_label) end
		if not plugin:load_preset (preset) then fail ("the preset " .. preset_label .. " did not load") end
	end

	-- Where a parameter shows the state arrived (ZV3_EXPECT_PARAM "index:value"),
	-- wait for it: some hosts hand a VST2 its chunk from another thread.
	local expect = os.getenv ("ZV3_EXPECT_PARAM")
	if expect ~= nil and expect ~= "" then
		local index, value = expect:match ("^(%d+):([%d.]+)$")
		index, value = tonumber (index), tonumber (value)
		for waited = 0, 100 do
			if math.abs (ARDOUR.LuaAPI.get_processor_param (proc, index, true) - value) < 1e-3 then break end
			if waited == 100 then fail ("the saved state did not reach the plug-in (parameter " .. index .. ")") end
			ARDOUR.LuaAPI.usleep (50000)
		end
	end

	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("could not save the session") end

	local chunk_file = os.getenv ("ZV3_CHUNK_FILE")
	if chunk_file ~= nil and chunk_file ~= "" then
		local f = io.open (chunk_file, "r") or fail ("cannot read " .. chunk_file)
		local chunk = f:read ("a"):gsub ("%s", "")
		f:close ()

		local path = ARDOUR.LuaAPI.build_filename (session_dir, "zv3.ardour")
		f = io.open (path, "r") or fail ("cannot read " .. path)
		local xml = f:read ("a")
		f:close ()

		local replaced
		xml, replaced = xml:gsub ("(<chunk>)[^<]*(</chunk>)", function (open, close) return open .. chunk .. close end)
		if replaced ~= 1 then fail ("expected one plug-in chunk in the session, found " .. replaced) end

		f = io.open (path, "w") or fail ("cannot write " .. path)
		f:write (xml)
		f:close ()
	end

	-- For the log: what the plug-in made of the track's inputs and outputs.
	say (string.format ("SAVED (track inputs: %d audio, %d MIDI; outputs: %d audio, %d MIDI)",
	                    track:n_inputs ():n_audio (), track:n_inputs ():n_midi (),
	                    track:n_outputs ():n_audio (), track:n_outputs ():n_midi ()))
end

local function play ()
	local client = env ("ZV3_JACK_CLIENT")
	if AudioEngine:set_backend ("JACK", client, "") == nil then fail ("no JACK backend") end
	if AudioEngine:start (false) ~= 0 then fail ("the JACK backend did not start") end
	if load_session (session_dir, "zv3") == nil then fail ("could not load the session") end

	-- Ardour's MIDI clock is the yardstick the recording is measured with.
	ARDOUR.config ():set_send_midi_clock (true)

	local track = Session:route_by_name ("zv3")
	if track:isnil () then fail ("the session has no track zv3") end
	if track:n_outputs ():n_midi () < 1 then fail ("the track has no MIDI output") end

	say ("READY " .. client .. ":" .. track:output ():midi (0):name () .. "|" .. client .. ":MIDI Clock out")

	local go_file = env ("ZV3_GO_FILE")
	for waited = 0, 1500 do
		local f = io.open (go_file, "r")
		if f then f:close () break end
		if waited == 1500 then fail ("the recorder was never connected") end
		ARDOUR.LuaAPI.usleep (20000)
	end

	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (200000)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

	local stop_sample = math.floor (tonumber (env ("ZV3_STOP_BEAT")) * 60 / bpm * Session:nominal_sample_rate ())
	for waited = 0, 30000 do
		if Session:transport_sample () >= stop_sample then break end
		if waited == 30000 then fail ("the transport did not reach the stop") end
		ARDOUR.LuaAPI.usleep (2000)
	end

	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for waited = 0, 500 do
		if not Session:transport_rolling () then break end
		if waited == 500 then fail ("the transport did not stop") end
		ARDOUR.LuaAPI.usleep (10000)
	end

	say ("DONE")

	-- The stage ends the JACK server and then this process; should it not, give up.
	ARDOUR.LuaAPI.usleep (60000000)
	fail ("not ended by the stage")
end

local step = env ("ZV3_ARDOUR_STEP")
if step == "create" then
	create ()
	quit ()
elseif step == "play" then
	play ()
else
	fail ("unknown step " .. step)
end
