import { cleanup, configure } from "@testing-library/preact";
import { afterEach } from "vitest";

// Reading a synthetic save or a fabricated node can take seconds when the
// suite runs beside the engine's tests; a second is too short a wait for it.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => cleanup());
