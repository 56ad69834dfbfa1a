import type { IncomingSpot } from "../shell/DesktopRoot";

/** The Postflop workspace's place until the workspace itself lands. */
export function PostflopPane(_: { incoming: IncomingSpot | null }) {
  return (
    <section class="placeholder">
      <h1>Postflop</h1>
      <p class="muted">The Postflop workspace is coming.</p>
    </section>
  );
}
