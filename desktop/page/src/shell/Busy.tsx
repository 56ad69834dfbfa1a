/** A busy state with words, for anything that takes longer than a moment. */
export function Busy({ text }: { text: string }) {
  return (
    <span class="busy" role="status">
      {text}
    </span>
  );
}
