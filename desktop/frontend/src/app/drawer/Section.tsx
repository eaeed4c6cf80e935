// A titled block of the drawer's body: a small upper-case heading with an icon.
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export function Section({
  icon: Icon,
  title,
  action,
  children,
}: {
  icon: LucideIcon;
  title: string;
  action?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="border-b border-line px-5 py-5 last:border-b-0">
      <div className="mb-3 flex items-center justify-between gap-3">
        <h3 className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-fg-muted uppercase">
          <Icon size={14} aria-hidden="true" className="text-accent" />
          {title}
        </h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/** A label above its value, one cell of the drawer's three-column grids. */
export function Field({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <div className="min-w-0">
      <dt className="text-[11px] text-fg-subtle">{label}</dt>
      <dd className="mt-0.5 text-sm break-words text-fg">{children}</dd>
    </div>
  );
}

export function FieldGrid({ children }: { children?: ReactNode }) {
  return <dl className="grid grid-cols-3 gap-x-4 gap-y-3">{children}</dl>;
}
