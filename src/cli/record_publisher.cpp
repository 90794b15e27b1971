#include "cli/record_publisher.h"

namespace {

RecordPublisherMaker chosenMaker = nullptr;

}  // namespace

RecordPublisherMaker chosenRecordPublisherMaker() {
    return chosenMaker;
}

void chooseRecordPublisherMaker(RecordPublisherMaker maker) {
    chosenMaker = maker;
}
