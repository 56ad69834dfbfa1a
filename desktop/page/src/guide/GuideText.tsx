// The guide's records as elements. Every text goes in as text: the guide
// never becomes markup, whatever its files hold.
import { createContext } from "preact";
import { useContext } from "preact/hooks";
import { openExternal } from "../services/host";
import { linkAction } from "./links";
import type { Block, Inline } from "./markdown";
import { openGuide } from "./navigation";

/** Where the guide's own links lead: the page-wide guide request unless a test says otherwise. */
export const GuideNavigate = createContext<(id: string) => void>(openGuide);

function followLink(target: string, event: MouseEvent, navigate: (id: string) => void) {
  const action = linkAction(target, document.location.href);
  if (action.kind === "section") {
    event.preventDefault();
    navigate(action.id);
    return;
  }
  // The page's link interception may already have sent it to the browser.
  if (event.defaultPrevented) return;
  event.preventDefault();
  if (action.kind === "outside") openExternal(action.address);
}

export function InlineText({ content }: { content: Inline[] }) {
  const navigate = useContext(GuideNavigate);
  return (
    <>
      {content.map((piece, i) => {
        switch (piece.kind) {
          case "text":
            return piece.text;
          case "code":
            return <code key={i}>{piece.text}</code>;
          case "strong":
            return (
              <strong key={i}>
                <InlineText content={piece.content} />
              </strong>
            );
          case "emphasis":
            return (
              <em key={i}>
                <InlineText content={piece.content} />
              </em>
            );
          case "link":
            return (
              <a key={i} href={piece.target} onClick={(e) => followLink(piece.target, e, navigate)}>
                <InlineText content={piece.content} />
              </a>
            );
        }
      })}
    </>
  );
}

export function GuideBlock({ block, flash }: { block: Block; flash: boolean }) {
  switch (block.kind) {
    case "heading": {
      const Tag = (["h1", "h2", "h3"] as const)[block.level - 1] ?? "h3";
      return (
        <Tag id={`guide-${block.id}`} class={flash ? "guide-heading flash" : "guide-heading"}>
          <InlineText content={block.content} />
        </Tag>
      );
    }
    case "paragraph":
      return (
        <p>
          <InlineText content={block.content} />
        </p>
      );
    case "note":
      return (
        <p class="guide-note">
          <InlineText content={block.content} />
        </p>
      );
    case "list": {
      const items = block.items.map((item, i) => (
        <li key={i}>
          <InlineText content={item} />
        </li>
      ));
      return block.ordered ? <ol>{items}</ol> : <ul>{items}</ul>;
    }
    case "table":
      return (
        <div class="guide-table">
          <table>
            <thead>
              <tr>
                {block.header.map((cell, i) => (
                  <th key={i} scope="col">
                    <InlineText content={cell} />
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {block.rows.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, i) => (
                    <td key={i}>
                      <InlineText content={cell} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    case "code":
      return <pre class="guide-code">{block.text}</pre>;
  }
}
