#pragma once

namespace watch::demo {

class DemoRun;

// The build's first migration, then a software update: the watch goes down, `watch update` moves it
// to the next build with a migration context, it comes up again, and a migrate request that checks
// necessity runs the fixture plug-ins; the results and the migration-finished notification are
// shown.
bool migrationStep(DemoRun& run);

} // namespace watch::demo
