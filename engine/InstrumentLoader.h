#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/InstrumentFileReader.h"

class FileStream;
class ZGroup;
class ZInstrument;
class ZZone;

// One load of an instrument file into an engine that was just cleared. Every field is read whole and every size
// or count is checked against the bytes left: a file damaged or cut off anywhere in its structure is refused, and
// the engine is left cleared. So is a file whose samples need more memory than the load may take: once a sample's
// memory is refused, the rest of the file is only counted.
class InstrumentLoader
{
public:
    InstrumentLoader (ZInstrument& engine, std::unique_ptr<FileStream> file, const std::string& instrumentPath);
    ~InstrumentLoader();

    bool run();

private:
    enum class ZoneResult { added, leftOut, aborted, damaged };

    bool readHeader();
    bool readGroup (int groupIndex, int groupCount);
    ZoneResult readZone (ZGroup& group, int zoneIndex, int zoneCount, int groupIndex, int groupCount);
    std::unique_ptr<ZZone> openEmbeddedZone (const std::string& samplePath, bool& damaged);
    bool addOpenedZone (ZGroup& group, std::unique_ptr<ZZone> zone);
    ZoneResult askForMissingSample (ZGroup& group, const std::string& fullPath);
    bool fail();
    bool memoryRefused() const;

    ZInstrument& instrument;
    std::unique_ptr<FileStream> stream;
    InstrumentFileReader reader;
    std::string path;
    bool samplesEmbedded = false;
    std::map<std::string, std::int64_t> recordOffsets;
    int failedRequests = 0;

    static constexpr int maximumFailedRequests = 3;
};
