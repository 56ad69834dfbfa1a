import { useEffect, useState } from "preact/hooks";
import { HelpMark } from "../guide/HelpMark";

const shown = (v: number) => (Number.isFinite(v) ? String(v) : "");

export interface NumberFieldProps {
  id: string;
  label: string;
  value: number;
  /** An emptied field gives NaN: no number until it is filled again. */
  onChange: (value: number) => void;
  suffix?: string;
  min?: number;
  step?: number;
  /** The manual's id for a help mark beside the label. */
  help?: string;
}

/** A labelled number field that keeps what the user typed while it is not yet a number. */
export function NumberField({ id, label, value, onChange, suffix, min, step, help }: NumberFieldProps) {
  const [text, setText] = useState(shown(value));
  useEffect(() => {
    const typed = text.trim() === "" ? NaN : Number(text);
    if (!(Object.is(typed, value) || (Number.isNaN(typed) && Number.isNaN(value)))) setText(shown(value));
  }, [value]);
  return (
    <div class="field" data-help={help}>
      <FieldHead id={id} label={label} help={help} />
      <span class="field-input">
        <input
          id={id}
          type="number"
          value={text}
          min={min}
          step={step ?? "any"}
          onInput={(e) => {
            const t = (e.currentTarget as HTMLInputElement).value;
            setText(t);
            onChange(t.trim() === "" ? NaN : Number(t));
          }}
        />
        {suffix && <span class="suffix muted">{suffix}</span>}
      </span>
    </div>
  );
}

/** A field's label with its help mark on the same line. */
export function FieldHead({ id, label, help }: { id: string; label: string; help?: string }) {
  return (
    <span class="field-head">
      <label class="field-label" for={id}>
        {label}
      </label>
      {help && <HelpMark id={help} />}
    </span>
  );
}
