// The sentences a MonkerSolver save can be refused with. Callers show them
// after the file's name, unchanged.
export const NOT_A_SAVE = "This is not a MonkerSolver save.";
export const DAMAGED = "The file is damaged.";
export const UNKNOWN_PACKING = "The file is packed in a way this reader does not know.";
export const AFTER_FLOP = "This save starts after the flop. Use Open a MonkerSolver turn save instead.";
export const UNKNOWN_LAYOUT = "This save is laid out in a way this reader does not know.";
export const TABLE_SIZE = "This reader knows tables of two to six players.";
export const ANTES = "This save has antes or a straddle, which this reader cannot place yet.";
export const UNKNOWN_TREE = "This save has a betting tree this reader does not know.";
export const MISFIT = "The strategies in this save do not fit its betting tree.";
export const NO_ITERATIONS = "This save has no iteration count; it may be incomplete.";

/** Strategy codes beyond this many bytes are refused before any is allocated. */
export const MAX_CODE_BYTES = 2 * 1024 ** 3;

/** Refused while the tree is read, before its nodes or any code could take the memory. */
export const TOO_LARGE = "This save's strategies need more than 2 GiB of memory, more than this reader can hold.";

/** A refusal: an ordinary error whose message is the sentence to show. */
export function refuse(sentence: string): never {
  throw new Error(sentence);
}
