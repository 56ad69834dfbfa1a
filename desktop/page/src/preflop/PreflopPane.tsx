/** The Preflop workspace's place until the workspace itself lands. */
export function PreflopPane() {
  return (
    <section class="placeholder">
      <h1>Preflop</h1>
      <p class="muted">
        The Preflop workspace is coming: preflop games of two to six players, solved, studied and trained here.
      </p>
    </section>
  );
}
