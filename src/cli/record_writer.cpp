#include "cli/record_writer.h"

namespace {

RecordWriter* chosenWriter = nullptr;

}  // namespace

RecordWriter* chosenRecordWriter() {
    return chosenWriter;
}

void chooseRecordWriter(RecordWriter* writer) {
    chosenWriter = writer;
}
