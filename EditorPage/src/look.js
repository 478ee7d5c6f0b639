// Typography and theme colours as custom properties on the page's root,
// shared by the editor and the export page.

const typographyProperties = {
  fontSize: ["--qd-font-size", "px"],
  lineHeight: ["--qd-line-height", ""],
  lineWidth: ["--qd-line-width", "px"],
  paragraphSpacing: ["--qd-paragraph-spacing", "em"],
  paragraphIndent: ["--qd-paragraph-indent", "em"],
};
const fontProperties = { fontText: "--qd-font-text", fontHeading: "--qd-font-heading", fontCode: "--qd-font-code" };

// A family name as one quoted CSS string, so no name can add declarations.
export function quotedFamily(name) {
  return '"' + name.replace(/[\\"]/g, (c) => "\\" + c).replace(/[\n\r\f]/g, " ") + '"';
}

const themeColour = /^#(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;

// Members left out fall back to the style sheet's defaults.
export function applyTypography(root, typography) {
  for (const [key, [property, unit]] of Object.entries(typographyProperties)) {
    if (Number.isFinite(typography[key])) root.style.setProperty(property, `${typography[key]}${unit}`);
    else root.style.removeProperty(property);
  }
  for (const [key, property] of Object.entries(fontProperties)) {
    if (typeof typography[key] === "string" && typography[key] !== "") {
      root.style.setProperty(property, quotedFamily(typography[key]));
    } else {
      root.style.removeProperty(property);
    }
  }
}

// Replaces the theme's colours. Only colours: a custom property can hold any
// CSS, and these are read by background and border declarations too.
export function applyTheme(root, theme) {
  for (let i = root.style.length - 1; i >= 0; i--) {
    const name = root.style[i];
    if (name.startsWith("--qd-color") || name.startsWith("--qd-highlight")) root.style.removeProperty(name);
  }
  for (const [name, value] of Object.entries(theme)) {
    if (/^--qd-[a-z0-9-]+$/.test(name) && typeof value === "string" && themeColour.test(value)) {
      root.style.setProperty(name, value);
    }
  }
}
