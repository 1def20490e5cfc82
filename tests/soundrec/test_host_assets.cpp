// OrvixSoundRec members through the host: the built Xtra loaded by
// orvix-host's own code, scripts on the virtual clock, the stored data in a
// saved movie folder and the movie opened again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "HostScriptFixture.h"

namespace {

using HostAssets = srtest::HostScript;

TEST_F(HostAssets, MemberPropertiesAndCommands) {
  Lua(R"(
    assert(clockMode() == 'virtual')
    local m = newMember('OrvixSoundRec')
    assert(m.name == 'OrvixSoundRec' and m.type == 'OrvixSoundRec' and m.number == 1)
    assert(m.AudioFrequency == '22050' and m.AudioResolution == '16 bits' and m.AudioChannel == 'mono')
    m.AudioFrequency = '44100'
    assert(m.AudioFrequency == '44100')
    assert(not pcall(function() m.NoSuchProperty = 1 end))
    local r, handled = m:call('AudioFrequency')
    assert(r == nil and handled == false)
    r, handled = m:NoSuchCommand()
    assert(r == nil and handled == false)
    assert(m:GetStatus() == 'No sound')
    m.RecordTimeLimit = 1000
    local s = newSprite(m)
    assert(s.number == 1 and s.member == m)
    m:StartRecord()
    wait(999)
    assert(#events() == 0 and m:GetStatus() == 'Recording')
    wait(1)
    local e = events()
    assert(#e == 1 and e[1].handler == 'RecordFinished' and e[1].sprite == 1 and e[1].args[1] == 1000)
    assert(s:GetStatus() == 'Recording')
    wait(500)
    assert(s:Length() == 1500)
    assert(m:SaveRecordToFile(dir .. '/a.wav') == 1)
    assert(m:Seek('2000') == nil and m:Position() == 0)
    m:Seek(200)
    assert(m:Position() == 200)
    removeSprite(s)
    m:StartRecord()
    wait(3000)
    assert(#events() == 1)
    m:ShowRecordMixer()
    local p = programStarts()
    assert(#p == 1 and p[1].commandLine == 'sndvol32.exe -R' and p[1].show == 5 and p[1].program == nil)
  )");
}

TEST_F(HostAssets, StoredDataAndMovieRoundTrip) {
  Lua(R"(
    local m = newMember('OrvixSoundRec', 'rec')
    assert(m.name == 'rec')
    assert(memberData(m) == string.pack('<i4i4i4i4', 1, 1, 16, 22050))
    local m2 = newMember('OrvixSoundRec', 'rec2')
    m2.AudioChannel = 'stereo'
    m2.AudioResolution = '8 bits'
    m2.AudioFrequency = '11025'
    m2.RecordTimeLimit = 4000
    movie.save(dir .. '/movie')
    local f = assert(io.open(dir .. '/movie/1/1.dat', 'rb'))
    assert(f:read('a') == string.pack('<i4i4i4i4', 1, 1, 16, 22050))
    f:close()
    f = assert(io.open(dir .. '/movie/1/2.dat', 'rb'))
    assert(f:read('a') == string.pack('<i4i4i4i4', 1, 2, 8, 11025))
    f:close()
    movie.open(dir .. '/movie')
    local back = assetMember('rec2')
    assert(back and back.AudioChannel == 'stereo' and back.AudioResolution == '8 bits')
    assert(back.AudioFrequency == '11025' and back.RecordTimeLimit == 0)
    assert(assetMember(1).AudioChannel == 'mono')
  )");
}

}  // namespace
