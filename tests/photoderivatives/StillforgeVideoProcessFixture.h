#pragma once

// The Stillforge fixture with movies under the media root as well: the rotated clip, an
// audio-only file, a truncated clip, and a longer clip that takes a while to export.
#include "tests/photoderivatives/StillforgeProcessFixture.h"
#include "tests/support/MovieFixtures.h"

namespace stftest {

class StillforgeVideoProcessFixture : public StillforgeProcessFixture {
protected:
    static void SetUpTestSuite() {
        StillforgeProcessFixture::SetUpTestSuite();
        movieDir_ = new testsupport::TempDir();
        movies_ = new testsupport::MovieFixtures(movieDir_->path());
        longClip_ = new std::string(movieDir_->file("long.mov"));
        testsupport::MovieFixtures::Movie long_;
        long_.width = 640;
        long_.height = 480;
        long_.seconds = 12;
        testsupport::MovieFixtures::writeMovie(*longClip_, long_);
    }
    static void TearDownTestSuite() {
        delete longClip_;
        delete movies_;
        delete movieDir_;
        StillforgeProcessFixture::TearDownTestSuite();
    }
    void SetUp() override {
        StillforgeProcessFixture::SetUp();
        std::filesystem::create_directories(media("Movies"));
        place(movies_->rotatedClip(), "Movies/rotated.mov");
        place(movies_->audioOnly(), "Movies/audio.m4a");
        place(movies_->truncatedClip(), "Movies/truncated.mov");
        place(*longClip_, "Movies/long.mov");
    }

private:
    static inline testsupport::TempDir* movieDir_ = nullptr;
    static inline testsupport::MovieFixtures* movies_ = nullptr;
    static inline std::string* longClip_ = nullptr;
};

} // namespace stftest
