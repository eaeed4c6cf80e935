// The navigation sidebar: product mark, the four groups of pages, and the local-only note.
import { ShieldCheck } from "lucide-react";
import { Logo, joinClasses } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { appStore, useAppStore } from "../../store/store";
import { NAV_GROUPS, navRouteOf } from "../routes";
import { openHighRiskCount } from "./badge";

export function NavSidebar() {
  const t = useTranslate();
  const current = useAppStore((s) => navRouteOf(s.route));
  const badge = useAppStore((s) => openHighRiskCount(s.snapshot));

  return (
    <nav
      aria-label="Main"
      className="flex h-full w-[232px] shrink-0 flex-col border-r border-line bg-surface"
    >
      <div className="flex items-center gap-2.5 px-4 pt-5 pb-4">
        <Logo className="size-9 text-fg" />
        <div className="min-w-0">
          <p className="text-[15px] leading-tight font-semibold text-fg">{t("app.name")}</p>
          <p className="text-[11px] text-fg-subtle">AI Session Security</p>
        </div>
      </div>
      <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-3 pb-4">
        {NAV_GROUPS.map((group) => (
          <div key={group.label}>
            <p className="px-2 pb-1 text-[10.5px] font-semibold tracking-wider text-fg-subtle uppercase">
              {t(group.label)}
            </p>
            <ul className="space-y-0.5">
              {group.entries.map(({ route, label, icon: Icon }) => {
                const active = route === current;
                return (
                  <li key={route}>
                    <button
                      type="button"
                      aria-current={active ? "page" : undefined}
                      className={joinClasses(
                        "relative flex h-8 w-full items-center gap-2.5 rounded-lg px-2 text-left text-[13px] transition-colors",
                        active
                          ? "bg-accent-soft font-medium text-fg before:absolute before:inset-y-1.5 before:left-0 before:w-[3px] before:rounded-full before:bg-accent"
                          : "text-fg-muted hover:bg-surface-2 hover:text-fg",
                      )}
                      onClick={() => {
                        appStore.getState().navigate(route);
                      }}
                    >
                      <Icon
                        size={16}
                        aria-hidden="true"
                        className={active ? "text-accent" : undefined}
                      />
                      <span className="min-w-0 flex-1 truncate">{t(label)}</span>
                      {route === "findings" && badge > 0 && (
                        <span
                          title="Open high/critical secrets"
                          className="rounded-full border border-critical/30 bg-critical/15 px-1.5 text-[10.5px] leading-4 font-semibold text-critical tabular-nums"
                        >
                          {badge}
                        </span>
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        ))}
      </div>
      <p className="flex items-center gap-2 border-t border-line px-4 py-3 text-[11px] text-fg-subtle">
        <ShieldCheck size={14} aria-hidden="true" className="text-success" />
        {t("misc.localOnly")}
      </p>
    </nav>
  );
}
