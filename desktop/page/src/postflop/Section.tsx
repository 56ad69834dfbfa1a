import type { ComponentChildren } from "preact";
import { HelpMark } from "../guide/HelpMark";

/**
 * A drawer section with a stable id and its manual id (`help`), so a help
 * mark can sit beside its heading.
 */
export function Section({ id, help, title, hint, actions, children }: {
  id: string; help?: string; title: string; hint?: string; actions?: ComponentChildren; children: ComponentChildren;
}) {
  return (
    <section class="setup-section" id={`setup-${id}`} data-help={help} aria-labelledby={`setup-${id}-head`}>
      <h3 id={`setup-${id}-head`}>
        {title}
        {hint && <span class="section-hint muted"> {hint}</span>}
        {help && <HelpMark id={help} />}
        {actions && <span class="section-actions">{actions}</span>}
      </h3>
      {children}
    </section>
  );
}
