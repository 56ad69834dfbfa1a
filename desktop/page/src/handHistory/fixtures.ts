// Synthetic hand histories written to the line forms the reader takes; no
// site's real file. The CO vs BB hand is the one the tests know by heart.

/** Six-max, $0.25/$0.50, $50 each, button seat 4: CO opens, BB calls, a flop bet is called, a turn check-raise ends it. */
export const CO_VS_BB = `PokerStars Hand #240001: Omaha Pot Limit ($0.25/$0.50 USD) - 2026/12/01 20:00:00 ET
Table 'Synthetic I' 6-max Seat #4 is the button
Seat 1: Ann ($50 in chips)
Seat 2: Bob ($50 in chips)
Seat 3: Cid ($50 in chips)
Seat 4: Dee ($50 in chips)
Seat 5: Eve ($50 in chips)
Seat 6: Fay ($50 in chips)
Eve: posts small blind $0.25
Fay: posts big blind $0.50
*** HOLE CARDS ***
Dealt to Fay [Ah Kh Td 9c]
Ann: folds
Bob: folds
Cid: raises $1.25 to $1.75
Dee: folds
Eve: folds
Fay: calls $1.25
*** FLOP *** [Qs Jd 8h]
Fay: checks
Cid: bets $2.50
Fay: calls $2.50
*** TURN *** [Qs Jd 8h] [7c]
Fay: checks
Cid: bets $6
Fay: raises $18 to $24
Cid: folds
Uncalled bet ($18) returned to Fay
Fay collected $32.75 from pot
*** SUMMARY ***
Total pot $32.75 | Rake $0
Seat 3: Cid folded on the Turn`;

/** GGPoker's header: a 3-bet pot between the button and the big blind, 100 bb, to the river. */
export const GG_THREE_BET = `Poker Hand #HD7001: PLO ($1/$2) - 2026/12/01 20:00:00
Table 'GG Synthetic' 6-max Seat #1 is the button
Seat 1: Btn ($200 in chips)
Seat 2: Sbl ($200 in chips)
Seat 3: Bbl ($200 in chips)
Seat 4: Utg ($200 in chips)
Sbl: posts small blind $1
Bbl: posts big blind $2
*** HOLE CARDS ***
Dealt to Btn [As Ad 7h 6h]
Dealt to Sbl
Dealt to Bbl
Dealt to Utg
Utg: folds
Btn: raises $5 to $7
Sbl: folds
Bbl: raises $16 to $23
Btn: calls $16
*** FLOP *** [Kc 9d 4s]
Bbl: bets $20
Btn: calls $20
*** TURN *** [Kc 9d 4s] [2h]
Bbl: checks
Btn: bets $50
Bbl: calls $50
*** RIVER *** [Kc 9d 4s 2h] [Qc]
Bbl: bets $107 and is all-in
Btn: folds
Uncalled bet ($107) returned to Bbl
*** SHOWDOWN ***`;

/** Winamax's header and section lines, antes, a cash drop, and an all-in raise written "raises 1 to 3". */
export const WINAMAX_ANTES = `Winamax Poker - CashGame - HandId: #18-2-1701 - Pot Limit Omaha (0.25€/0.50€) - 2026/12/01 20:00:00 UTC
Table: 'Synthetic' 5-max (real money) Seat #2 is the button
Seat 1: Uno (25€)
Seat 2: Dos (3€)
Seat 3: Tres (40€)
Seat 4: Cuatro (40€) is sitting out
*** ANTE/BLINDS ***
Uno: posts ante 0.05€
Dos: posts ante 0.05€
Tres: posts ante 0.05€
Tres: posts small blind 0.25€
Uno: posts big blind 0.50€
Cash Drop to Pot : total 1€
*** PRE-FLOP ***
Dealt to Tres [9s 8s 7d 6d]
Dos: raises 1€ to 1.50€
Tres: calls 1.25€
Uno: folds
*** FLOP *** [2c 3d Kh]
Tres: bets 0.50€
Dos: raises 0.95€ to 1.45€ and is all-in
*** SUMMARY ***`;

/** GGPoker's other header, nine-handed, three players see the flop and two the turn. */
export const NINE_HANDED = `GGPoker Hand #RC99-1: Pot Limit Omaha ($0.50/$1) - 2026/12/01 20:00:00
Table 'Nine' 9-max Seat #9 is the button
${Array.from({ length: 9 }, (_, i) => `Seat ${i + 1}: P${i + 1} ($100 in chips)`).join("\n")}
P1: posts small blind $0.50
P2: posts big blind $1
*** HOLE CARDS ***
P3: folds
P4: calls $1
P5: folds
P6: folds
P7: folds
P8: folds
P9: folds
P1: folds
P2: checks
*** FLOP *** [Ts 9s 2d]
P2: checks
P4: bets $2
P2: calls $2
*** TURN *** [Ts 9s 2d] [3c]
P2: checks
P4: checks
*** SUMMARY ***`;

/** The same six-max hand with a third player in on the flop who folds to the bet. */
export const THREE_SEE_THE_FLOP = CO_VS_BB.replace("Dee: folds\nEve: folds", "Dee: calls $1.75\nEve: folds").replace(
  "Fay: calls $2.50\n",
  "Fay: calls $2.50\nDee: folds\n",
);

/** A hand that ends before the flop, in PokerStars's "Game" header. */
export const ENDS_PREFLOP = `PokerStars Game #55: Omaha Pot Limit ($0.10/$0.25) - 2026/12/01
Table 'T' 6-max Seat #1 is the button
Seat 1: A ($25 in chips)
Seat 2: B ($25 in chips)
Seat 3: C ($25 in chips)
B: posts small blind $0.10
C: posts big blind $0.25
*** HOLE CARDS ***
A: raises $0.50 to $0.75
B: folds
C: folds
Uncalled bet ($0.50) returned to A
*** SUMMARY ***`;

/** A header line per form the splitter knows, each opening the same short heads-up hand. */
export const HEADERS = [
  "PokerStars Hand #1: Omaha Pot Limit ($1/$2 USD)",
  "PokerStars Zoom Hand #2: Omaha Pot Limit ($1/$2)",
  "PokerStars Game #3: Omaha Pot Limit ($1/$2)",
  "PokerStars Zoom Game #4: Omaha Pot Limit ($1/$2)",
  "Poker Hand #5: PLO ($1/$2)",
  "GGPoker Hand #6: PLO ($1/$2)",
  "Winamax Poker - HandId: #7-1 - Pot Limit Omaha (1€/2€)",
];

export const headsUpHand = (header: string): string => `${header}
Table 'H' 2-max Seat #1 is the button
Seat 1: Hero ($200 in chips)
Seat 2: Villain ($200 in chips)
Hero: posts small blind $1
Villain: posts big blind $2
*** HOLE CARDS ***
Hero: raises $4 to $6
Villain: calls $4
*** FLOP *** [Ah 7c 2d]
Villain: checks
Hero: bets $6
Villain: calls $6
*** SUMMARY ***`;

/** The CO vs BB hand with CO posting both blinds he missed ($0.25 of them dead) before he raises to $1.75. */
export const MISSED_BLINDS = CO_VS_BB.replace("Fay: posts big blind $0.50\n", "Fay: posts big blind $0.50\nCid: posts small & big blinds $0.75\n")
  .replace("Total pot $32.75", "Total pot $4");
