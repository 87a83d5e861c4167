// The audio system's offline verification runs, on the fixtures the generator
// writes into the game folder. Each prints "PASS ..." lines on the standard
// output; a failed check throws its message.
#pragma once

// The long Ogg fixture streamed through the music window, from the start and
// from just before the end, against an independent decoder.
void TestLongOgg();
// TestLongOgg, then the Theora/Vorbis video file's soundtrack and the music
// folder fixture (--test-music-directory).
void TestMusic();
// The CD-track playlist, the WAV fixtures and the mixer on fixed sounds
// (--test-audio-mixer).
void TestAudio();
// The game's sound events inside the started game (--test-audio): car sounds,
// tyre loops, menu sounds, distance, pan and Doppler, split-screen listeners,
// motors and handles. Everything it changes is put back.
void RunAudioTests();
