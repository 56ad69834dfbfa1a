// The Postflop workspace's start screen: what to solve when nothing is on
// screen, with the newest saved spots as cards.
import { useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { countText, parseCards } from "../core/cards";
import { chipsText } from "../core/formats";
import type { SavedSpot } from "../core/library";
import type { Draft } from "../core/spot";
import { Busy } from "../shell/Busy";
import { openQuorvantaSolve } from "./FileMenu";
import { ReplaceQuestion } from "./ReplaceQuestion";
import type { Library } from "./useLibrary";
import type { HeadsUp } from "./useHeadsUp";

/** Saved spots shown as cards; the rest are in the setup's Saved spots. */
export const START_SPOTS = 8;

/** A solve the user asked for while another is on screen waits for a yes. */
type Asking = { what: string; go: () => void };

export function StartScreen({ solve, library }: { solve: HeadsUp; library: Library }) {
  const [asking, setAsking] = useState<Asking | null>(null);
  if (solve.building) return <div class="start"><Busy text="Building the tree and showdown tables…" /></div>;
  // A solve whose first view failed stays built without a node: the screen then offers its choices again.
  if (solve.built && solve.viewError === null) return <div class="start"><Busy text="Reading the strategy…" /></div>;
  // Solving replaces the solve on screen, which a player may not have saved.
  const solveNow = (what: string, go: () => void) => (solve.built ? setAsking({ what, go }) : go());
  const solveDraft = (draft: Draft) => void solve.buildAndSolve(draft);
  const useSpot = (spot: SavedSpot, solveIt: boolean) => {
    library.setOpened(spot.name);
    solve.editDraft(spot.draft);
    if (solveIt) solveDraft(spot.draft);
    else solve.setSetupOpen(true);
  };
  const more = library.spots.length - START_SPOTS;
  return (
    <div class="start">
      <h1>Solve a pot-limit Omaha spot</h1>
      <p class="muted">
        Set the board, pot, stacks and both ranges, then solve. River and turn spots are solved hand by hand with exact card
        removal; flop spots keep the flop and turn exact and group similar hands on the river.
      </p>
      <div class="start-buttons">
        <button type="button" class="primary" disabled={!solve.draft}
          onClick={() => solve.draft && solveNow("your last spot", () => solve.draft && solveDraft(solve.draft))}>
          Solve my last spot
        </button>
        <button type="button" onClick={() => solve.setSetupOpen(true)}>
          Edit spot
        </button>
        <button type="button" onClick={() => openQuorvantaSolve(solve)}>
          Open a Quorvanta solve
        </button>
        <button type="button" onClick={() => solveNow("the example", () => void solve.solveExample())}>
          Solve the example
        </button>
      </div>
      {asking && (
        <ReplaceQuestion what={asking.what} goLabel="Solve it" onGo={() => { setAsking(null); asking.go(); }} onKeep={() => setAsking(null)} />
      )}
      {solve.setupError && <p class="error setup-error" role="alert">{solve.setupError}</p>}
      {library.spots.length > 0 && (
        <section class="start-saved" aria-labelledby="start-saved-head">
          <h2 id="start-saved-head">Saved spots</h2>
          <ul class="spot-cards">
            {library.spots.slice(0, START_SPOTS).map((spot) => {
              const cards = parseCards(spot.draft.board);
              return (
                <li key={spot.name} class="spot-card">
                  <button type="button" class="spot-card-solve" title="Solve this spot"
                    onClick={() => solveNow(`“${spot.name}”`, () => useSpot(spot, true))}>
                    <strong class="spot-card-name">{spot.name}</strong>
                    <span class="spot-card-board">{cards ? <CardRow cards={cards} size="sm" /> : spot.draft.board}</span>
                    <span class="muted">pot {chipsText(spot.draft.pot)} · stacks {chipsText(spot.draft.stack)}</span>
                  </button>
                  <button type="button" class="link-button" onClick={() => useSpot(spot, false)}>
                    Edit first
                  </button>
                </li>
              );
            })}
          </ul>
          {more > 0 && <p class="muted">{countText(more)} more in setup, under Saved spots.</p>}
        </section>
      )}
    </div>
  );
}
