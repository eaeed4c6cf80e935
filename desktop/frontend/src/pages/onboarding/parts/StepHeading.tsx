// The heading block every setup step opens with: the setup's level-one heading, which takes the
// focus after a move.
import { useEffect, useRef, type ReactNode } from "react";

export function StepHeading({
  eyebrow,
  title,
  lead,
}: {
  eyebrow: string;
  title: ReactNode;
  lead?: ReactNode;
}) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    heading.current?.focus({ preventScroll: true });
  }, []);
  return (
    <div className="mb-6">
      <p className="text-xs font-semibold tracking-[0.14em] text-accent uppercase">{eyebrow}</p>
      <h1
        ref={heading}
        tabIndex={-1}
        className="mt-1 text-3xl font-semibold tracking-tight text-fg outline-none"
      >
        {title}
      </h1>
      {lead !== undefined && <p className="mt-2 max-w-2xl text-sm text-fg-muted">{lead}</p>}
    </div>
  );
}

export function Panel({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={`ob-panel p-5 ${className ?? ""}`}>{children}</div>;
}
